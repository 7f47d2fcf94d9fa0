/*
 * Adds statistics, CSV export, picture and print actions to a channel window and runs the
 * statistics in the background. The checked state of the statistics action drives the panel:
 * toggling it opens the channel, shows the panel and starts a job, whose progress and end come
 * back as queued calls on the interface thread. One job runs at a time; a request made meanwhile
 * is remembered and served when the job ends. The export and the statistics take their limits from
 * the same range, the cursors' or the visible one.
 */
#include "Channeltools.h"

#include "Channelanalysis.h"
#include "Channelexport.h"
#include "Datatablemodel.h"
#include "GrafikFrm.h"
#include "KanalProsm.h"
#include "Msgbox.h"
#include "Statisticsjob.h"
#include "Statisticspanel.h"
#include "Ures.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

TChannelTools::TChannelTools(TFKanalProsm* window, const QString& folder, const TSensorEntry& sensor,
                             int rate)
    : QObject(window), FWindow(window),
      FAnalysis(std::make_unique<TChannelAnalysis>(folder, sensor, window->Slot(), rate)) {
    BuildPanel();
    BuildActions();
}

// A call the job posted just before its end may still be queued here; Qt discards it together with
// this object.
TChannelTools::~TChannelTools() {
    FJob.reset(); // cancels a read under way and waits for its thread
}

void TChannelTools::BuildActions() {
    QStyle* style = FWindow->style();
    TFrameGrafik* frame = FWindow->FrameGrafik1;
    AStatistics = new QAction(style->standardIcon(QStyle::SP_FileDialogDetailedView),
                              LoadUres(TUresId::Statistics), this);
    AStatistics->setToolTip(LoadUres(TUresId::StatisticsHint));
    AStatistics->setCheckable(true);
    // toggled also fires when code changes the check mark, so unchecking the action is the one way
    // the panel is closed, by the user or after a failure.
    connect(AStatistics, &QAction::toggled, this, &TChannelTools::ShowStatistics);
    AExportCsv =
        new QAction(style->standardIcon(QStyle::SP_DialogSaveButton), LoadUres(TUresId::ExportCsv), this);
    connect(AExportCsv, &QAction::triggered, this, &TChannelTools::AskExportCsv);
    ASavePicture =
        new QAction(style->standardIcon(QStyle::SP_DesktopIcon), LoadUres(TUresId::SavePicture), this);
    connect(ASavePicture, &QAction::triggered, this, &TChannelTools::AskSavePicture);
    APrint = new QAction(style->standardIcon(QStyle::SP_FileIcon), LoadUres(TUresId::PrintChart), this);
    connect(APrint, &QAction::triggered, this, &TChannelTools::AskPrint);
    frame->AddWindowButton(QStringLiteral("TBStatistics"), AStatistics);
    frame->AddWindowButton(QStringLiteral("TBExportCsv"), AExportCsv);
    frame->AddWindowButton(QStringLiteral("TBSavePicture"), ASavePicture);
    frame->AddWindowButton(QStringLiteral("TBPrint"), APrint);
    // The same from the data table's context menu, the chart's right button being its own.
    FWindow->DBGrid1->addActions({AStatistics, AExportCsv, ASavePicture, APrint});
    FWindow->DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TChannelTools::BuildPanel() {
    // The panel goes below the table and the chart, in a splitter that takes the window's place of theirs.
    // The panel itself is made when it is first shown: most windows never show it, and making it costs
    // a new window several milliseconds before its first picture.
    FSplitter = new QSplitter(Qt::Vertical, FWindow);
    FSplitter->setObjectName(QStringLiteral("StatisticsSplitter"));
    FSplitter->setChildrenCollapsible(false);
    // replaceWidget hands back the layout item of the replaced widget, which the caller must
    // delete. The widget itself lives on and moves into the new splitter next.
    delete FWindow->layout()->replaceWidget(FWindow->Splitter1, FSplitter);
    FSplitter->addWidget(FWindow->Splitter1);
    // A zoom or a pan changes the visible range many times in a row; recompute once it has settled.
    FUpdateTimer = new QTimer(this);
    // start() on a running timer begins the wait anew: changes at 0, 50 and 100 ms lead to one
    // update at 250 ms.
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setInterval(150);
    connect(FUpdateTimer, &QTimer::timeout, this, &TChannelTools::UpdateStatistics);
    connect(FWindow->FrameGrafik1->Chart1->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
            FUpdateTimer, [this] {
                // A hidden panel needs no update, as showing it computes the figures afresh.
                if (FPanel && FPanel->isVisible())
                    FUpdateTimer->start();
            });
}

TStatisticsPanel* TChannelTools::Panel() {
    if (!FPanel) {
        FPanel = new TStatisticsPanel(FSplitter);
        // Hidden explicitly before it is added, since a visible splitter would otherwise show a
        // new child at once.
        FPanel->hide();
        FSplitter->addWidget(FPanel);
        FSplitter->setStretchFactor(0, 3);
        FSplitter->setStretchFactor(1, 2);
        connect(FPanel->CancelButton, &QToolButton::clicked, this, [this] { AStatistics->setChecked(false); });
    }
    return FPanel;
}

void TChannelTools::SetQuantityTitles() {
    QHash<QString, QString> titles = {{QStringLiteral("torque"), LoadUres(TUresId::Torque1)},
                                      {QStringLiteral("speed"), LoadUres(TUresId::Speed1)},
                                      {QStringLiteral("power"), LoadUres(TUresId::Power)},
                                      {QStringLiteral("temperature"), LoadUres(TUresId::Temperature)}};
    // Another sensor's base value under the title of its column in the table.
    const QString base = FAnalysis->BaseName();
    // A base name already in the map keeps its fixed title; the size check guards the access to
    // column 1.
    if (!titles.contains(base) && FWindow->Model() && FWindow->Model()->Columns().size() > 1)
        titles.insert(base, FWindow->Model()->Columns()[1].Title);
    Panel()->SetQuantityTitles(titles);
}

std::pair<double, double> TChannelTools::Range() const {
    // The cursors may stand in either order: 7.5 and 2.0 give the range 2.0 to 7.5.
    if (const auto cursors = FWindow->CursorRange())
        return {std::min(cursors->first, cursors->second), std::max(cursors->first, cursors->second)};
    const QCPRange visible = FWindow->FrameGrafik1->Chart1->xAxis->range();
    return {visible.lower, visible.upper};
}

bool TChannelTools::RangeIsCursors() const {
    return FWindow->CursorRange().has_value();
}

void TChannelTools::ShowStatistics(bool shown) {
    if (!shown) {
        FJob.reset(); // a read under way is dropped; the next showing starts again
        FPending = false;
        // There is no panel yet when the very first opening fails and unchecks the action.
        if (FPanel) {
            FPanel->EndReading();
            FPanel->hide();
        }
        return;
    }
    // The window, and this object with it, may be gone when OpenChannel returns. The local pointer
    // then reads null, and the failure path touches no member.
    QPointer<TFKanalProsm> window(FWindow);
    if (!FAnalysis->OpenChannel(FWindow)) {
        if (window)
            AStatistics->setChecked(false);
        return;
    }
    if (!FSegmentsShown)
        SetQuantityTitles();
    if (!FAnalysis->HasData())
        Panel()->ShowReading(0, 1);
    Panel()->show();
    UpdateStatistics();
}

void TChannelTools::UpdateStatistics() {
    // The timer can still fire after the panel was switched off.
    if (!AStatistics->isChecked())
        return;
    // Requests during a job collapse into one flag: three zooms lead to one more job, which reads
    // the range as it is by then.
    if (FJob) {
        FPending = true;
        return;
    }
    const auto [from, to] = Range();
    // Kept with the job, so that the result is labelled by the range it was computed for even if
    // the cursors change meanwhile.
    FJobCursors = RangeIsCursors();
    const unsigned generation = ++FGeneration;
    // The job's words come on its own thread; they are handed to this one, the job being ended (and its
    // thread waited for) before this object goes.
    auto progress = [this, generation](int64_t done, int64_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, done, total] {
                if (generation == FGeneration && FJob)
                    FPanel->ShowReading(done, total);
            },
            Qt::QueuedConnection);
    };
    auto finished = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { FinishStatistics(generation); }, Qt::QueuedConnection);
    };
    // Segments are asked for until a job has delivered them; later jobs compute the range alone.
    // The end is reported through the event queue, so even a job that finishes at once finds FJob
    // assigned.
    FJob = FAnalysis->StartStatistics(from, to, !FSegmentsShown, progress, finished);
}

void TChannelTools::FinishStatistics(unsigned generation) {
    // After job 4 was dropped and job 5 started, a late call from 4 fails the number check; with
    // no new job started, FJob is null.
    if (generation != FGeneration || !FJob)
        return;
    // Moved out first, so that Busy() is false and the UpdateStatistics() below can start a new
    // job, while the results stay alive until this function returns.
    const std::unique_ptr<TStatisticsJob> job = std::move(FJob);
    FPanel->EndReading();
    if (job->Cancelled())
        return;
    if (!job->Error().empty()) {
        // Unchecking hides the panel and clears FPending, before the box is shown.
        AStatistics->setChecked(false);
        TMsgBox::Show(FWindow, TMsgIcon::Error, LoadUres(TUresId::OpenFile),
                      QString::fromStdString(job->Error()));
        return;
    }
    FAnalysis->Adopt(*job);
    if (job->HasSegments()) {
        FPanel->ShowSegments(job->Segments());
        FSegmentsShown = true;
    }
    FPanel->ShowRange(job->Range(), FJobCursors);
    // The flag is cleared before the restart; left set, it would make each finished job start
    // another.
    if (std::exchange(FPending, false))
        UpdateStatistics();
}

bool TChannelTools::ExportCsv(const QString& path) {
    const auto [from, to] = Range();
    return TChannelExport::WriteCsv(*FAnalysis, from, to, path, FWindow);
}

bool TChannelTools::SavePicture(const QString& path, const QSize& size) {
    return TChannelExport::SavePicture(FWindow->FrameGrafik1->Chart1, path, size);
}

bool TChannelTools::Print(QPrinter& printer) {
    return TChannelExport::Print(FWindow->FrameGrafik1->Chart1, printer);
}

void TChannelTools::AskExportCsv() {
    const QString path = QFileDialog::getSaveFileName(FWindow, LoadUres(TUresId::ExportCsv), QString(),
                                                      LoadUres(TUresId::CsvFiles));
    // The result can be ignored: WriteCsv reports a write error itself, and a cancel needs no
    // message.
    if (!path.isEmpty())
        ExportCsv(path);
}

void TChannelTools::AskSavePicture() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(FWindow, LoadUres(TUresId::SavePicture), QString(),
                                                LoadUres(TUresId::PictureFiles), &filter);
    if (path.isEmpty())
        return;
    // A name without a known suffix takes the one of the chosen filter.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // With the PDF filter "chart.v2" becomes "chart.v2.pdf", as "v2" is no known suffix; a filter
    // naming neither PDF nor SVG gives ".png".
    if (suffix != u"png" && suffix != u"pdf" && suffix != u"svg")
        path += filter.contains(u"*.pdf") ? u".pdf" : filter.contains(u"*.svg") ? u".svg" : u".png";
    const std::optional<QSize> size = TChannelExport::AskSize(FWindow, FWindow->FrameGrafik1->Chart1->size());
    // No size means the user cancelled, which ends quietly. SavePicture returns just false on
    // failure, so the message is shown here.
    if (size && !SavePicture(path, *size))
        TMsgBox::Show(FWindow, TMsgIcon::Error, LoadUres(TUresId::SavePicture),
                      FormatUres(TUresId::ExportFailed, {path}));
}

void TChannelTools::AskPrint() {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, as a starting choice; the dialog writes the user's settings
    // into this same printer, which Print then uses.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, FWindow);
    if (dialog.exec() == QDialog::Accepted)
        Print(printer);
}
