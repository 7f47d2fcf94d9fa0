// Auto-reset events on Windows: named kernel events, as the suite's other programs see them.
#include "Autoevent.h"

#include <windows.h>

// Wraps a kernel event that releases one waiter per signal and then resets itself. The constructor
// creates or opens it by name; if that fails the handle stays null, and then Set() does nothing,
// Wait() gives false and WaitForFirstOf() gives -1.
struct TAutoEvent::TImpl {
    HANDLE handle = nullptr;
    bool existed = false;
};

TAutoEvent::TAutoEvent(const char* name) : impl_(new TImpl) {
    impl_->handle = CreateEventA(nullptr, FALSE, FALSE, name);
    // Must directly follow CreateEventA, as another API call could overwrite the last error.
    impl_->existed = GetLastError() == ERROR_ALREADY_EXISTS;
}

TAutoEvent::~TAutoEvent() {
    if (impl_->handle)
        CloseHandle(impl_->handle);
    delete impl_;
}

bool TAutoEvent::Valid() const {
    return impl_->handle != nullptr;
}

bool TAutoEvent::AlreadyExisted() const {
    return impl_->existed;
}

void TAutoEvent::Set() {
    if (impl_->handle)
        SetEvent(impl_->handle);
}

static DWORD Timeout(int timeoutMs) {
    return timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
}

bool TAutoEvent::Wait(int timeoutMs) {
    return impl_->handle && WaitForSingleObject(impl_->handle, Timeout(timeoutMs)) == WAIT_OBJECT_0;
}

int WaitForFirstOf(TAutoEvent& first, TAutoEvent& second, int timeoutMs) {
    if (!first.impl_->handle || !second.impl_->handle)
        return -1;
    HANDLE handles[2] = {first.impl_->handle, second.impl_->handle};
    DWORD result = WaitForMultipleObjects(2, handles, FALSE, Timeout(timeoutMs));
    // If both are set, the first wins and the second stays set for a later wait.
    if (result == WAIT_OBJECT_0)
        return 0;
    if (result == WAIT_OBJECT_0 + 1)
        return 1;
    return -1;
}
