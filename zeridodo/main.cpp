// Zeridodo, the viewer of the measuring suite's archive. It takes no arguments.
#include "FZeridodo.h"
#include "Msgbox.h"

#include <QApplication>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zeridodo"));
    std::unique_ptr<TFormProsm> window;
    try {
        window = std::make_unique<TFormProsm>();
    } catch (const std::exception& error) {
        TMsgBox::ShowError(nullptr, QString::fromUtf8(error.what()));
        return 0;
    }
    if (!window->StartupOk())
        return 0;
    return QApplication::exec();
}
