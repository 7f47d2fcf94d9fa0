/*
 * Writes a channel's rows to CSV and its chart to a picture file or a printer, and asks for the
 * picture's size. The CSV path gets the rows from the analysis object and runs the writer under a
 * progress object whose callback can end it by exception. The picture path draws into a temporary
 * file and commits it once the drawing has succeeded. No state is kept between calls; failures
 * come back as false, and only the CSV path shows a message box.
 */
#include "Channelexport.h"

#include "Channelanalysis.h"
#include "Csvexport.h"
#include "Msgbox.h"
#include "Replacedfile.h"
#include "Ures.h"
#include "Workprogress.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QPrinter>
#include <QSpinBox>
#include <QSvgGenerator>
#include <qcustomplot.h>

namespace {

bool SaveSvg(QCustomPlot* chart, const QString& path, const QSize& size) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // Fonts sized in points become pixels at this resolution; with the chart's own, labels keep
    // the proportion to the plot that they have on screen.
    generator.setResolution(chart->logicalDpiX());
    QCPPainter painter;
    if (!painter.begin(&generator))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    chart->toPainter(&painter, size.width(), size.height());
    return painter.end();
}

// The format is passed apart from `path`, which is the temporary file's and need not end in the
// same suffix.
bool SaveByFormat(QCustomPlot* chart, const QString& format, const QString& path, const QSize& size) {
    if (format == u"png")
        return chart->savePng(path, size.width(), size.height());
    if (format == u"pdf")
        return chart->savePdf(path, size.width(), size.height());
    if (format == u"svg")
        return SaveSvg(chart, path, size);
    return false;
}

} // namespace

bool TChannelExport::WriteCsv(TChannelAnalysis& channel, double from, double to, const QString& path,
                              QWidget* parent) {
    const TChannelData* data = channel.Data(parent);
    if (!data)
        return false;
    try {
        // Declared inside the try block, so unwinding destroys it before the error box opens.
        TWorkProgress progress(parent, LoadUres(TUresId::WritingCsv));
        TCsvExport::Write(*data, from, to, path.toStdString(), progress.Callback());
        return true;
    } catch (const TWorkCancelled&) {
        return false;
    } catch (const std::exception& error) {
        TMsgBox::Show(parent, TMsgIcon::Error, LoadUres(TUresId::ExportCsv),
                      FormatUres(TUresId::ExportFailed, {QString::fromStdString(error.what())}));
        return false;
    }
}

bool TChannelExport::SavePicture(QCustomPlot* chart, const QString& path, const QSize& size) {
    const QString format = QFileInfo(path).suffix().toLower();
    try {
        TReplacedFile target(path.toStdString());
        if (!SaveByFormat(chart, format, QString::fromStdString(target.TemporaryPath()), size))
            return false;
        target.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TChannelExport::Print(QCustomPlot* chart, QPrinter& printer) {
    // Fonts in points and the chart in pixels stay in proportion at the screen's resolution.
    printer.setResolution(chart->logicalDpiX());
    QCPPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize size = chart->size();
    // The smaller ratio fits both ways: a page of 1000 x 700 and a chart of 800 x 400 give 1.25
    // and 1.75, so the print is 1000 x 500.
    const double scale = std::min(page.width() / size.width(), page.height() / size.height());
    painter.scale(scale, scale);
    chart->toPainter(&painter, size.width(), size.height());
    return painter.end();
}

std::optional<QSize> TChannelExport::AskSize(QWidget* parent, const QSize& initial) {
    QDialog dialog(parent);
    dialog.setWindowTitle(LoadUres(TUresId::PictureSize));
    auto* form = new QFormLayout(&dialog);
    auto* width = new QSpinBox(&dialog);
    auto* height = new QSpinBox(&dialog);
    // The range goes in before the values: a spin box starts with 0 to 99 and would cut 800 down
    // to 99. An initial size outside 50 to 20000 is moved to the nearer limit.
    for (QSpinBox* box : {width, height})
        box->setRange(50, 20000);
    width->setValue(initial.width());
    height->setValue(initial.height());
    form->addRow(LoadUres(TUresId::Width), width);
    form->addRow(LoadUres(TUresId::Height), height);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}
