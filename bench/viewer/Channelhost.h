// A stand-in for the main window, for channel windows shown on their own.
#pragma once

#include "KanalProsm.h"

// Answers a channel window from two settable fields and a fixed name list, and ignores its
// notifications, so the window can run with no parent, event list or progress display.
class TStandaloneHost : public TChannelHost {
public:
    QString Root;
    int Rate = 5000;
    QWidget* HostWindow() override { return nullptr; }
    QString ArchiveDir() const override { return Root; }
    int RecordingRate() const override { return Rate; }
    QString QuantityName(int kind) const override {
        const QStringList names = {QStringLiteral("Крутящий момент"), QStringLiteral("Сила"),
                                   QStringLiteral("Масса")};
        // Kind 2 gives the third name; a negative kind or one from 3 up gives a null string.
        return kind >= 0 && kind < names.size() ? names[kind] : QString();
    }
    void SetCurrentChannel(int) override {}
    void SetEventRowCount(int) override {}
    void SetEventCell(int, const QString&) override {}
    void FillEventList() override {}
    void StartProgress(int) override {}
    void StepProgress() override {}
    void CountLoadedChannel() override {}
};
