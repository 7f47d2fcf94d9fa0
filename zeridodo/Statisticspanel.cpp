/*
 * Lays out the statistics panel and turns computed figures into text cells: one table for a range,
 * one for the segments between events. The ShowRange and ShowSegments overloads taking a channel
 * compute the figures and pass them to the overloads that fill the tables. Each fill empties its
 * table, appends rows and then fits the columns. ShowReading and EndReading switch between the
 * progress controls and the copy button, and the clipboard text is read back from the widgets, so
 * it matches what is displayed.
 */
#include "Statisticspanel.h"

#include "Channelanalysis.h"
#include "Statistics.h"
#include "Ures.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

QTableWidget* MakeTable(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->setWordWrap(false);
    // The columns are fitted to their cells once a table is filled, not by the header, which measures
    // every cell of its columns again at each change of the table's contents or size.
    return table;
}

// Numbers to the right, names and units to the left.
bool IsFigure(const QString& cell) {
    bool number = false;
    cell.toDouble(&number);
    return number || cell == u"-";
}

// The table takes ownership of the items. A list shorter than the table leaves the remaining cells
// without an item, which TableText has to allow for.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (IsFigure(cells[c]))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, c, item);
    }
}

void AppendRow(QTableWidget* table, const QStringList& cells) {
    const int row = table->rowCount();
    table->insertRow(row);
    SetRow(table, row, cells);
}

// Header line first, then one line per row. Cells without an item become empty strings, so every
// line has the same number of tabs: a paused segment's row, with six cells of fourteen, still gets
// thirteen.
QString TableText(const QTableWidget* table) {
    QStringList lines;
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << table->horizontalHeaderItem(c)->text();
    lines << cells.join(u'\t');
    for (int r = 0; r < table->rowCount(); ++r) {
        cells.clear();
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

QLabel* MakeHeading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    return label;
}

} // namespace

TStatisticsPanel::TStatisticsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatisticsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    Heading = MakeHeading(LoadUres(TUresId::StatisticsOfRange), this);
    top->addWidget(Heading);
    Summary = new QLabel(this);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long summary wraps rather than widening the window.
    Summary->setWordWrap(true);
    // The ignored horizontal size hint lets the label shrink below its text's width; the stretch
    // factor then gives it the room the other controls leave.
    Summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(Summary, 1);
    CopyButton = new QToolButton(this);
    CopyButton->setObjectName(QStringLiteral("TBCopyStatistics"));
    CopyButton->setText(LoadUres(TUresId::CopyToClipboard));
    CopyButton->setToolTip(LoadUres(TUresId::CopyToClipboard));
    connect(CopyButton, &QToolButton::clicked, this, &TStatisticsPanel::CopyToClipboard);
    // The same copy command for the context menu: with ActionsContextMenu the panel's menu is
    // built from the actions added to it.
    auto* copy = new QAction(LoadUres(TUresId::CopyToClipboard), this);
    connect(copy, &QAction::triggered, this, &TStatisticsPanel::CopyToClipboard);
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    top->addWidget(CopyButton);
    Progress = new QProgressBar(this);
    // Progress is counted in thousandths, the scale ShowReading computes, whatever the number of
    // rows.
    Progress->setRange(0, 1000);
    Progress->hide();
    top->addWidget(Progress);
    CancelButton = new QToolButton(this);
    CancelButton->setObjectName(QStringLiteral("TBCancelStatistics"));
    CancelButton->setText(LoadUres(TUresId::Cancel));
    CancelButton->hide();
    top->addWidget(CancelButton);
    layout->addLayout(top);

    const QString at = LoadUres(TUresId::AtTime);
    // Nine columns, in the order in which ShowRange lists its cells; the time heading serves
    // twice, after the minimum and after the maximum.
    RangeTable =
        MakeTable(this, {LoadUres(TUresId::Quantity), LoadUres(TUresId::Unit), LoadUres(TUresId::Minimum), at,
                         LoadUres(TUresId::Maximum), at, LoadUres(TUresId::Mean), LoadUres(TUresId::Rms),
                         LoadUres(TUresId::StdDev)});
    layout->addWidget(RangeTable, 2);
    layout->addWidget(MakeHeading(LoadUres(TUresId::SegmentsBetweenEvents), this));
    // Fourteen columns, filled by position in AddSegmentRows: five describing the segment, two
    // naming the quantity, five figures, then energy and revolutions. A change of order here must
    // be made there too.
    SegmentTable =
        MakeTable(this, {LoadUres(TUresId::Segment), LoadUres(TUresId::FromTime), LoadUres(TUresId::ToTime),
                         LoadUres(TUresId::Rows), LoadUres(TUresId::Duration), LoadUres(TUresId::Quantity),
                         LoadUres(TUresId::Unit), LoadUres(TUresId::Minimum), LoadUres(TUresId::Maximum),
                         LoadUres(TUresId::Mean), LoadUres(TUresId::Rms), LoadUres(TUresId::StdDev),
                         LoadUres(TUresId::Energy), LoadUres(TUresId::Revolutions)});
    layout->addWidget(SegmentTable, 3);
}

// Large or tiny values switch to exponent form: 1234567 becomes 1.23457e+06, while 0.5 stays 0.5.
QString TStatisticsPanel::Number(double value) {
    return QString::asprintf("%.6g", value);
}

// A time that is NaN or infinite gives an empty text; 12.34567 gives 12.3457.
QString TStatisticsPanel::Seconds(double value) {
    return std::isfinite(value) ? QString::asprintf("%.4f", value) : QString();
}

QString TStatisticsPanel::Title(const std::string& name) const {
    const QString key = QString::fromStdString(name);
    return FTitles.value(key, key);
}

void TStatisticsPanel::ShowRange(const TRangeStats& range, bool cursors) {
    Heading->setText(LoadUres(cursors ? TUresId::StatisticsOfCursors : TUresId::StatisticsOfRange));
    QString summary =
        FormatUres(TUresId::RangeSummary, {Seconds(range.from), Seconds(range.to),
                                           QString::number(range.rows), Seconds(range.duration)});
    // The torque summary takes its unit from the first quantity, so the list must not be empty
    // when front() is called.
    if (range.torque && !range.quantities.empty())
        summary += QStringLiteral("; ") +
                   FormatUres(TUresId::TorqueSummary, {Number(range.energy), Number(range.revolutions),
                                                       Number(range.meanPower), Number(range.peakTorque),
                                                       QString::fromStdString(range.quantities.front().unit),
                                                       Seconds(range.peakTorqueTime)});
    Summary->setText(summary);
    RangeTable->setRowCount(0);
    for (const TQuantityStats& q : range.quantities) {
        const QString unit = QString::fromStdString(q.unit);
        // A quantity without values keeps its row: dashes replace the figures and the two times
        // stay blank.
        if (q.count == 0)
            AppendRow(RangeTable, {Title(q.name), unit, "-", "", "-", "", "-", "-", "-"});
        else
            AppendRow(RangeTable, {Title(q.name), unit, Number(q.min), Seconds(q.minTime), Number(q.max),
                                   Seconds(q.maxTime), Number(q.mean), Number(q.rms), Number(q.std)});
    }
    RangeTable->resizeColumnsToContents(); // once, the table filled
}

void TStatisticsPanel::AddSegmentRows(const TRangeStats& s) {
    const QStringList common = {QString::fromStdString(s.label), Seconds(s.from), Seconds(s.to),
                                QString::number(s.rows), Seconds(s.duration)};
    // A paused segment gets a single row, with the word for paused in the quantity column and
    // nothing after it.
    if (s.paused) {
        AppendRow(SegmentTable, common + QStringList{LoadUres(TUresId::Paused)});
        return;
    }
    bool first = true;
    // One row per quantity, each repeating the segment's common cells; a segment that is not
    // paused and has no quantities adds no row.
    for (const TQuantityStats& q : s.quantities) {
        QStringList cells = common + QStringList{Title(q.name), QString::fromStdString(q.unit)};
        if (q.count == 0)
            cells << "-"
                  << "-"
                  << "-"
                  << "-"
                  << "-";
        else
            cells << Number(q.min) << Number(q.max) << Number(q.mean) << Number(q.rms) << Number(q.std);
        // The segment's energy and revolutions once, on its first line.
        if (s.torque && first)
            cells << Number(s.energy) << Number(s.revolutions);
        // Cleared after the first quantity even if that one had no values, so energy and
        // revolutions stay on the top row.
        first = false;
        AppendRow(SegmentTable, cells);
    }
}

void TStatisticsPanel::ShowSegments(const std::vector<TRangeStats>& segments) {
    SegmentTable->setRowCount(0);
    for (const TRangeStats& segment : segments)
        AddSegmentRows(segment);
    SegmentTable->resizeColumnsToContents(); // once, the table filled
}

void TStatisticsPanel::ShowRange(const TChannelAnalysis& channel, double from, double to, bool cursors) {
    ShowRange(channel.Range(from, to), cursors);
}

void TStatisticsPanel::ShowSegments(const TChannelAnalysis& channel) {
    ShowSegments(channel.Segments());
}

// Touches widgets, so it must run on the interface thread, whereas TStatisticsJob reports progress
// on its own. Only the first call of a reading swaps the controls; later ones just move the bar.
void TStatisticsPanel::ShowReading(int64_t done, int64_t total) {
    if (!Reading()) {
        Summary->setText(LoadUres(TUresId::ReadingRows));
        CopyButton->hide();
        Progress->show();
        CancelButton->show();
    }
    // Multiplying before dividing keeps the fraction in integer arithmetic: 1 of 3 rows gives 333.
    // A total of zero shows an empty bar instead of dividing by it.
    Progress->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
}

// Leaves the summary text alone; the reading message stays until ShowRange replaces it.
void TStatisticsPanel::EndReading() {
    Progress->hide();
    CancelButton->hide();
    CopyButton->show();
}

// The bar's own hidden flag is the reading state. isVisible() would not do, being false also while
// the panel or its window is hidden.
bool TStatisticsPanel::Reading() const {
    return !Progress->isHidden();
}

QString TStatisticsPanel::ClipboardText() const {
    return Heading->text() + u'\t' + Summary->text() + u'\n' + TableText(RangeTable) +
           QStringLiteral("\n\n") + LoadUres(TUresId::SegmentsBetweenEvents) + u'\n' +
           TableText(SegmentTable) + u'\n';
}

void TStatisticsPanel::CopyToClipboard() const {
    QApplication::clipboard()->setText(ClipboardText());
}
