// Auto-reset events: Set() wakes one waiter (or the next one to wait) and the event resets itself.
#pragma once

class TAutoEvent {
public:
    // A name is used only where the platform has named events (Windows); elsewhere it is ignored.
    explicit TAutoEvent(const char* name = nullptr);
    ~TAutoEvent();
    TAutoEvent(const TAutoEvent&) = delete;
    TAutoEvent& operator=(const TAutoEvent&) = delete;

    // False if the platform could not create the event; Set and Wait then do nothing.
    bool Valid() const;
    // True if a named event of that name existed before (it is shared then).
    bool AlreadyExisted() const;

    void Set();
    // True if the event was signalled within timeoutMs (negative: wait forever); the wait resets it.
    bool Wait(int timeoutMs);

private:
    friend int WaitForFirstOf(TAutoEvent& first, TAutoEvent& second, int timeoutMs);
    struct TImpl;
    TImpl* impl_;
};

// Waits for whichever of the two is signalled first, the first one checked first.
// 0 the first ended the wait, 1 the second, -1 time-out or failure.
int WaitForFirstOf(TAutoEvent& first, TAutoEvent& second, int timeoutMs);
