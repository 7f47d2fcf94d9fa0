// TZapisNaDisk: the disk writer thread of a recording channel.
//
// It takes each queued block of samples out of the channel's queue and has the channel's data table write
// one row per whole 57-byte sample, until the queue reports completion. If writing fails it reports
// "Program Interrupt" to the user once, writes nothing more and only releases what is still queued, so that
// the host's memory does not fill up before the stop.
#pragma once

#include "Tracelog.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class TDSChannel;
class TLongQueue;

class TZapisNaDisk {
public:
    // Starts the thread at once, one priority step above normal.
    explicit TZapisNaDisk(TDSChannel& channel);
    // Waits for the thread to end: the owner completes the queue first.
    ~TZapisNaDisk();
    TZapisNaDisk(const TZapisNaDisk&) = delete;
    TZapisNaDisk& operator=(const TZapisNaDisk&) = delete;

    // True if the thread has ended or ends within timeoutMs (negative: wait as long as it takes).
    bool WaitFor(int timeoutMs);
    // True once writing has failed.
    bool Failed() const;

private:
    void Execute();
    // The main loop: one queued block per wake-up, one row per sample.
    void ZapisNaDisk();
    // After a failure: take out and release the rest until the queue completes.
    void Discard();
    void Trace(const char* text) const { trace_.Write("TZapisNaDisk::ZapisNaDisk", text); }

    TDSChannel& channel_;
    TLongQueue& queue_;
    TTraceLog trace_;
    mutable std::mutex endLock_;
    std::condition_variable endSignal_;
    bool ended_ = false;
    bool failed_ = false;
    std::thread thread_;
};
