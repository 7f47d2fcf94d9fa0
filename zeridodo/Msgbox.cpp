/*
 * Shows a message in a modal box on top of the program's windows, or passes it to an installed
 * hook, which then takes the place of the box altogether.
 */
#include "Msgbox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

namespace {

TMsgBox::THook& Hook() {
    static TMsgBox::THook hook;
    return hook;
}

QMessageBox::Icon ToQtIcon(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void TMsgBox::Show(QWidget* owner, TMsgIcon icon, const QString& caption, const QString& text) {
    // The hook gets the text with its "\r\n" still in place, as the conversion below serves the
    // real box alone. An empty hook tests false here and lets the box through.
    if (Hook()) {
        Hook()({icon, caption, text});
        return;
    }
    // The texts come with Windows line breaks; the box wants plain line feeds.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(ToQtIcon(icon), caption, shown, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

void TMsgBox::ShowError(QWidget* owner, const QString& message) {
    Show(owner, TMsgIcon::Error, QCoreApplication::applicationName(), message);
}

void TMsgBox::SetHook(THook hook) {
    Hook() = std::move(hook);
}
