// demo_screenshot ARCHIVE OUT.png [WIDTH HEIGHT]: opens the viewer on an archive (ARXDIR in the settings
// store of XDG_CONFIG_HOME), confirms the newest experiment, waits until every channel window has loaded,
// tiles the windows and saves a picture of the main window. Run under xvfb-run for the README's picture.
#include "FZeridodo.h"
#include "Msgbox.h"
#include "Settingsstore.h"
#include "SpisokProsm.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void Wait(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "Usage: demo_screenshot ARCHIVE OUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    QApplication application(argc, argv);
    {
        TSettingsStore store(TRootKey::CurrentUser);
        if (!store.OpenKey("Software\\Arventa\\Dynavel\\Config\\Global", true)) {
            std::fprintf(stderr, "demo_screenshot: cannot write the settings store\n");
            return 1;
        }
        store.WriteString("ARXDIR", argv[1]);
    }
    int boxes = 0;
    TMsgBox::SetHook([&](const TMsgBoxCall& box) {
        ++boxes;
        std::fprintf(stderr, "box %s: %s\n", box.Caption.toUtf8().constData(), box.Text.toUtf8().constData());
    });
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<TFSpisok*>(QApplication::activeModalWidget())) {
            dialog->BBOk->click();
        }
    });
    confirm.start(200);

    TFormProsm viewer;
    if (!viewer.StartupOk()) {
        return 1;
    }
    viewer.resize(argc == 5 ? std::atoi(argv[3]) : 1400, argc == 5 ? std::atoi(argv[4]) : 900);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000 &&
           (viewer.LoadedCount() < 1 || viewer.LoadedCount() < viewer.SensorCount())) {
        Wait(50);
    }
    confirm.stop();
    viewer.AWindowTileH->trigger();
    Wait(1500);
    if (!viewer.grab().save(argv[2])) {
        std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return boxes == 0 ? 0 : 1;
}
