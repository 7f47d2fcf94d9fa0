// Pictures of the channel windows of a real recording, after the first load and after every density
// pass: channel-torque-first.png, channel-torque-dense.png, channel-force-first.png, channel-force-dense.png;
// the cursors' read-out on the torque channel with its three graphs: channel-torque-readout.png; the
// torque window with its statistics panel: channel-statistics.png; and the first load of a torque channel
// with short spikes between the rows it plots, their envelope as a band behind the line:
// channel-envelope.png.
// Usage: channel_screenshots <output folder>   (under a display, e.g. xvfb-run)
#include "Channelhost.h"
#include "Channeltools.h"
#include "Chartcursor.h"
#include "Contentstable.h"
#include "GrafikFrm.h"
#include "Recording.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void Shoot(TFKanalProsm& window, const QString& file) {
    Settle();
    window.FrameGrafik1->Chart1->replot();
    Settle();
    window.grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

// The second cursor on one row, the cursor on a row 2.5 s later, and the tracker at the pointer between.
void ShootReadout(TFKanalProsm& window, const QString& file) {
    TFrameGrafik* frame = window.FrameGrafik1;
    frame->Chart1->xAxis->setRange(8, 20);
    const int rowsPerSecond = 500;
    window.PositionTable(10 * rowsPerSecond);
    frame->Cursor()->ASecondCursor->trigger();
    window.PositionTable(12 * rowsPerSecond + rowsPerSecond / 2);
    Settle();
    frame->Chart1->replot();
    const QRect plot = frame->Chart1->axisRect()->rect();
    frame->Cursor()->HoverAt(
        QPoint(int(frame->Chart1->xAxis->coordToPixel(15.7)), plot.top() + plot.height() / 3));
    Shoot(window, file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: channel_screenshots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir root;
    auto host = std::make_shared<TStandaloneHost>();
    host->Root = root.path();
    host->Rate = 500;
    if (!RecordExperiment({root.path().toStdString(), host->Rate, 30000, true}))
        return 1;
    const TStroka stroka =
        TContentsTable(QDir(root.path()).filePath("Contents.dbf").toStdString()).ReadRow(0);
    struct TShot {
        int Slot;
        const char* Name;
    };
    for (const TShot& shot : {TShot{1, "torque"}, TShot{2, "force"}}) {
        TFKanalProsm window(host, stroka, shot.Slot);
        window.resize(1100, 620);
        window.show();
        Settle();
        if (window.GraphCount() == 3) {
            window.FrameGrafik1->ASpeedVisible->trigger();
            window.FrameGrafik1->APowerVisible->trigger();
        }
        // The whole recording: event marks, the pause and the limit lines together.
        window.FrameGrafik1->Chart1->xAxis->setRange(0, 60);
        window.PositionTable(window.Event(1).RowIndex - window.BaseIndex());
        Shoot(window, QDir(out).filePath(QStringLiteral("channel-%1-first.png").arg(shot.Name)));
        for (int pass = 0; pass < 3; ++pass)
            window.APlotnostExecute();
        window.FrameGrafik1->Chart1->xAxis->setRange(33, 45); // the pause, in detail
        Shoot(window, QDir(out).filePath(QStringLiteral("channel-%1-dense.png").arg(shot.Name)));
        if (window.GraphCount() == 3)
            ShootReadout(window, QDir(out).filePath(QStringLiteral("channel-torque-readout.png")));
    }
    {
        // The statistics of a range across the second mark and the pause, and of every segment.
        TFKanalProsm window(host, stroka, 1);
        window.resize(1100, 900);
        window.show();
        Settle();
        window.FrameGrafik1->ASpeedVisible->trigger();
        window.FrameGrafik1->APowerVisible->trigger();
        window.FrameGrafik1->Chart1->xAxis->setRange(20, 50);
        window.Tools()->AStatistics->trigger();
        while (window.Tools()->Busy()) // the figures are computed off this thread
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Shoot(window, QDir(out).filePath(QStringLiteral("channel-statistics.png")));
    }
    {
        QTemporaryDir spiky;
        host->Root = spiky.path();
        if (!RecordExperiment({spiky.path().toStdString(), host->Rate, 30000, false, true}))
            return 1;
        TFKanalProsm window(
            host, TContentsTable(QDir(spiky.path()).filePath("Contents.dbf").toStdString()).ReadRow(0), 1);
        window.resize(1100, 620);
        window.show();
        Settle();
        window.FrameGrafik1->Chart1->xAxis->setRange(0, 14); // a few spikes, each two rows long
        Shoot(window, QDir(out).filePath(QStringLiteral("channel-envelope.png")));
    }
    return 0;
}
