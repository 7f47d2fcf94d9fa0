// Auto-reset events on Linux: an eventfd whose counter is the signal; reading it resets the event.
#include "Autoevent.h"

#include "Deadline.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

struct TAutoEvent::TImpl {
    int fd = -1;
};

TAutoEvent::TAutoEvent(const char*) : impl_(new TImpl) {
    impl_->fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TAutoEvent::~TAutoEvent() {
    if (impl_->fd >= 0)
        close(impl_->fd);
    delete impl_;
}

bool TAutoEvent::Valid() const {
    return impl_->fd >= 0;
}

bool TAutoEvent::AlreadyExisted() const {
    return false;
}

void TAutoEvent::Set() {
    if (impl_->fd < 0)
        return;
    const uint64_t one = 1;
    // A full counter (EAGAIN) means the event is signalled already.
    while (write(impl_->fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

namespace {

// Takes the signal if it is there; the first reader wins, so only one waiter is released per Set.
bool TryReset(int fd) {
    uint64_t count;
    return read(fd, &count, sizeof count) == sizeof count;
}

// Waits for the first readable descriptor in order and takes its signal.
int WaitForAny(const int* fds, int count, int timeoutMs) {
    pollfd polls[2];
    for (int i = 0; i < count; ++i)
        polls[i] = pollfd{fds[i], POLLIN, 0};
    const TDeadline deadline(timeoutMs);
    for (;;) {
        for (int i = 0; i < count; ++i)
            if (fds[i] >= 0 && TryReset(fds[i]))
                return i;
        int ready = poll(polls, count, deadline.Left());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        for (int i = 0; i < count; ++i)
            if ((polls[i].revents & POLLIN) && TryReset(fds[i]))
                return i;
        // Another waiter took the signal between poll and read: wait again for the rest of the time.
    }
}

} // namespace

bool TAutoEvent::Wait(int timeoutMs) {
    if (impl_->fd < 0)
        return false;
    return WaitForAny(&impl_->fd, 1, timeoutMs) == 0;
}

int WaitForFirstOf(TAutoEvent& first, TAutoEvent& second, int timeoutMs) {
    const int fds[2] = {first.impl_->fd, second.impl_->fd};
    if (fds[0] < 0 && fds[1] < 0)
        return -1;
    return WaitForAny(fds, 2, timeoutMs);
}
