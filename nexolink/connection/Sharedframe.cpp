/*
 * Builds a frame and its payload in one malloc block and counts its holders, so that many queues
 * can share it without copies.
 */
#include "Sharedframe.h"

#include <cstdlib>
#include <cstring>
#include <new>

TSharedFrame* TSharedFrame::Create(int room) {
    // The wire's bytes are the length field and the payload, back to back.
    static_assert(offsetof(TSharedFrame, payload_) == offsetof(TSharedFrame, length_) + sizeof(int32_t));
    // A negative length given to Copy() also ends here, before Append could see it.
    if (room < 0)
        return nullptr;
    void* storage = std::malloc(offsetof(TSharedFrame, payload_) + static_cast<size_t>(room) + 1);
    if (!storage)
        return nullptr;
    auto* frame = new (storage) TSharedFrame;
    frame->room_ = room;
    return frame;
}

TSharedFrame* TSharedFrame::Copy(const void* payload, int length) {
    TSharedFrame* frame = Create(length);
    if (frame)
        frame->Append(payload, length);
    return frame;
}

void TSharedFrame::Release() {
    // fetch_sub returns the count before the decrement: of two holders the first sees 2 and
    // leaves, the second sees 1 and frees.
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~TSharedFrame();
    std::free(this);
}

void TSharedFrame::Append(const void* data, int length) {
    if (length > 0)
        std::memcpy(payload_ + length_, data, static_cast<size_t>(length));
    length_ += length;
}
