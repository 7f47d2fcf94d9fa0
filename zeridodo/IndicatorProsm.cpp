/*
 * Builds a fixed strip with a coloured signal box beside a push button, and writes the channel
 * number on that button when it is set.
 */
#include "IndicatorProsm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

TIndicatorFrm::TIndicatorFrm(QWidget* parent) : QWidget(parent) {
    setFixedSize(59, 24);
    PanelK = new QWidget(this);
    PanelK->setMinimumWidth(50);
    auto* layout = new QHBoxLayout(PanelK);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two boxes of 29 pixels and this gap of 1 fill the 59-pixel width exactly.
    layout->setSpacing(1);

    STK = new QFrame(PanelK);
    STK->setFixedSize(29, 24);
    STK->setFrameShape(QFrame::Box);
    STK->setAutoFillBackground(true);
    STK->setStyleSheet(QStringLiteral("QFrame { background-color: aqua; border: 1px solid gray; }"));
    STK->setToolTip(QStringLiteral("Сигнализация канала 1"));
    layout->addWidget(STK);

    Button = new QPushButton(PanelK);
    Button->setFixedSize(29, 24);
    Button->setFocusPolicy(Qt::NoFocus);
    QFont font = Button->font();
    font.setPixelSize(16);
    Button->setFont(font);
    layout->addWidget(Button);

    PanelK->setGeometry(0, 0, 59, 24);
    // The strip starts hidden, so its creator has to show it.
    hide();
}

void TIndicatorFrm::SetChannelNumber(int n) {
    FChannelNumber = n;
    Button->setText(QString::number(n));
}
