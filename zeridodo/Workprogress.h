// Long work of a channel window (reading every row, writing an export) under a progress dialog with a
// cancel button. The work reports its rows through Step, which turns the event loop and throws
// TWorkCancelled once the user has cancelled, so that the work unwinds and leaves nothing half done.
#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

class TWorkCancelled : public std::runtime_error {
public:
    TWorkCancelled() : std::runtime_error("cancelled") {}
};

class TWorkProgress {
public:
    TWorkProgress(QWidget* parent, const QString& label);
    ~TWorkProgress();
    TWorkProgress(const TWorkProgress&) = delete;
    TWorkProgress& operator=(const TWorkProgress&) = delete;

    // done of total units; throws TWorkCancelled when the dialog has been cancelled.
    void Step(int64_t done, int64_t total);
    // A callable for the analysis library's progress parameters.
    std::function<void(int64_t, int64_t)> Callback();

    // Called at every step with the dialog (the tests cancel through it); empty for none.
    static void SetHook(std::function<void(QProgressDialog&)> hook);

private:
    QPointer<QProgressDialog> FDialog;
};
