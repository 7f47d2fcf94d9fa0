// A time-out counted down across several waits.
#pragma once

#include <chrono>

class TDeadline {
public:
    // A negative time-out never expires.
    explicit TDeadline(int timeoutMs)
        : infinite_(timeoutMs < 0),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}

    // Milliseconds left, never negative; -1 for a deadline that never expires.
    int Left() const {
        if (infinite_)
            return -1;
        auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    bool infinite_;
    std::chrono::steady_clock::time_point end_;
};
