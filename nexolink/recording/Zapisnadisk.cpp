#include "Zapisnadisk.h"

#include "Dschannel.h"
#include "Librarymessage.h"
#include "Longqueue.h"
#include "Tabledat.h"
#include "Threadprio.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

TZapisNaDisk::TZapisNaDisk(TDSChannel& channel)
    : channel_(channel), queue_(channel.Queue()), trace_(channel.TraceEnabled()) {
    thread_ = std::thread([this] { Execute(); });
}

TZapisNaDisk::~TZapisNaDisk() {
    if (thread_.joinable())
        thread_.join();
}

bool TZapisNaDisk::WaitFor(int timeoutMs) {
    std::unique_lock lock(endLock_);
    if (timeoutMs < 0)
        endSignal_.wait(lock, [this] { return ended_; });
    else
        endSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return ended_; });
    return ended_;
}

bool TZapisNaDisk::Failed() const {
    std::lock_guard lock(endLock_);
    return failed_;
}

void TZapisNaDisk::Execute() {
    RaiseThreadPriority();
    // Whatever escapes the main loop ends the writing, never the host.
    bool failed = false;
    try {
        ZapisNaDisk();
    } catch (const std::exception& error) {
        failed = true;
        trace_.Write("TZapisNaDisk::ZapisNaDisk", error.what());
    } catch (...) {
        failed = true;
        trace_.Write("TZapisNaDisk::ZapisNaDisk", "unknown exception");
    }
    if (failed) {
        {
            std::lock_guard lock(endLock_);
            failed_ = true;
        }
        try {
            ShowLibraryMessage("Thread name: ZapisNaDisk", "Program Interrupt");
        } catch (...) {
            // No memory left even for the report; the discarding below still frees the queue.
        }
        Discard();
    }
    std::lock_guard lock(endLock_);
    ended_ = true;
    endSignal_.notify_all();
}

void TZapisNaDisk::ZapisNaDisk() {
    Trace("Начало потока");
    TTableDat& table = channel_.Table();
    while (true) {
        void* element = nullptr;
        // The rows go to the file whenever no further block is waiting: at the recording's pace after every
        // block, and a backlog in large pieces.
        if (queue_.ExtractPrepared(&element) != TLongQueue::Done) {
            table.Commit();
            if (queue_.Extract(&element) == TLongQueue::Completed) {
                Trace("Событие - закончить работу");
                break;
            }
        }
        std::unique_ptr<void, void (*)(void*)> owned(element, std::free);
        int32_t length;
        std::memcpy(&length, element, sizeof length);
        const auto* payload = static_cast<const unsigned char*>(element) + sizeof length;
        // Bytes beyond the last whole sample are ignored.
        for (int32_t k = 0; k < length / SampleRecord::Size; ++k)
            table.WriteRecord(payload + SampleRecord::Size * k);
    }
    Trace("Конец потока");
}

void TZapisNaDisk::Discard() {
    void* element = nullptr;
    while (queue_.Extract(&element) != TLongQueue::Completed)
        std::free(element);
}
