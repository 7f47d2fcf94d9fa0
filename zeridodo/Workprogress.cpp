/*
 * Step moves the bar, calls the shared hook and handles events before it checks for a cancel,
 * which leaves as an exception.
 */
#include "Workprogress.h"

#include "Ures.h"

#include <QCoreApplication>

namespace {

std::function<void(QProgressDialog&)>& Hook() {
    static std::function<void(QProgressDialog&)> hook;
    return hook;
}

} // namespace

TWorkProgress::TWorkProgress(QWidget* parent, const QString& label)
    : FDialog(new QProgressDialog(label, LoadUres(TUresId::Cancel), 0, 1000, parent)) {
    FDialog->setWindowModality(Qt::ApplicationModal);
    FDialog->setMinimumDuration(400);
    FDialog->setAutoClose(false);
    FDialog->setAutoReset(false);
    FDialog->setValue(0);
}

TWorkProgress::~TWorkProgress() {
    delete FDialog.data();
}

void TWorkProgress::Step(int64_t done, int64_t total) {
    if (!FDialog)
        throw TWorkCancelled();
    // 3 of 8 units gives 375 of 1000; a total of zero shows as finished.
    FDialog->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 1000);
    if (Hook())
        Hook()(*FDialog);
    QCoreApplication::processEvents();
    // The events just handled can delete the dialog along with its parent, which clears FDialog.
    if (!FDialog || FDialog->wasCanceled())
        throw TWorkCancelled();
}

std::function<void(int64_t, int64_t)> TWorkProgress::Callback() {
    // The callable holds this, so it must not outlive the object.
    return [this](int64_t done, int64_t total) { Step(done, total); };
}

void TWorkProgress::SetHook(std::function<void(QProgressDialog&)> hook) {
    Hook() = std::move(hook);
}
