// TSharedFrame: one data frame as it goes on the wire (a 32-bit little-endian length L, then L payload
// bytes), held by every queue it was handed to and freed when the last holder lets go.
//
// A block of records sent to many clients is built once and shared: each client's queue holds a
// reference, and the data thread that has written the frame releases its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class TSharedFrame {
public:
    // A frame with room for `room` payload bytes and length 0, held once by the caller; null if out of
    // memory.
    static TSharedFrame* Create(int room);
    // A frame holding a copy of the payload, held once by the caller; null if out of memory.
    static TSharedFrame* Copy(const void* payload, int length);

    void Hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
    // Lets go of one hold; the last one frees the frame.
    void Release();

    int Length() const { return length_; }
    int Room() const { return room_; }
    // Appends bytes behind the payload; the caller keeps within the room.
    void Append(const void* data, int length);
    const unsigned char* Payload() const { return payload_; }
    // The frame as written: the length field and the payload, WireSize() bytes.
    const void* Wire() const { return &length_; }
    size_t WireSize() const { return sizeof length_ + static_cast<size_t>(length_); }

private:
    TSharedFrame() = default;

    std::atomic<int32_t> holders_{1};
    int32_t room_ = 0;
    // The wire's length field (little-endian like the machine), directly followed by the payload.
    int32_t length_ = 0;
    unsigned char payload_[1];
};
