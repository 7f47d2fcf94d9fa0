// The channel windows' one view of the main window.
#pragma once

#include <QString>
#include <QWidget>

// What a channel window needs from the window that hosts it: the main window provides it through an
// adapter (FZeridodo.cpp), the tests and the benchmarks their own.
class TChannelHost {
public:
    virtual ~TChannelHost() = default;
    virtual QWidget* HostWindow() = 0; // owner of the window's message boxes
    virtual QString ArchiveDir() const = 0;
    virtual int RecordingRate() const = 0;
    virtual QString QuantityName(int kind) const = 0;
    virtual void SetCurrentChannel(int slot) = 0;
    virtual void SetEventRowCount(int rows) = 0;
    virtual void SetEventCell(int row, const QString& text) = 0;
    virtual void FillEventList() = 0;
    virtual void StartProgress(int n) = 0;
    virtual void StepProgress() = 0;
    virtual void CountLoadedChannel() = 0;
};
