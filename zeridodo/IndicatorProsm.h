// The small indicator frame of the main window's top panel: a signal box and a channel button.
#pragma once

#include <QWidget>

class QFrame;
class QPushButton;

class TIndicatorFrm : public QWidget {
    Q_OBJECT
public:
    explicit TIndicatorFrm(QWidget* parent = nullptr);

    // Stores the channel number and shows it as the button's caption.
    void SetChannelNumber(int n);

    QWidget* PanelK = nullptr;
    QFrame* STK = nullptr;
    QPushButton* Button = nullptr;

private:
    int FChannelNumber = 0;
};
