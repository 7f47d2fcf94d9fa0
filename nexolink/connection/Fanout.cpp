#include "Fanout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

TFanout::TFanout(int capacity, int storage) : capacity_(capacity), storage_(std::max(capacity, storage)) {}

void TFanout::Join(const std::shared_ptr<TFrameQueue>& queue) {
    for (const TGroup& group : groups_)
        if (std::find(group.members.begin(), group.members.end(), queue) != group.members.end())
            return;
    auto empty =
        std::find_if(groups_.begin(), groups_.end(), [](const TGroup& g) { return Pending(g) == 0; });
    if (empty == groups_.end())
        empty = groups_.emplace(groups_.end());
    empty->members.push_back(queue);
}

void TFanout::Leave(TFrameQueue& queue) {
    for (auto group = groups_.begin(); group != groups_.end(); ++group) {
        auto member = std::find_if(group->members.begin(), group->members.end(),
                                   [&](const auto& m) { return m.get() == &queue; });
        if (member == group->members.end())
            continue;
        group->members.erase(member);
        if (group->members.empty())
            groups_.erase(group);
        return;
    }
}

int TFanout::AddPacked(const void* data, int length) {
    overfull_.clear();
    if (length < 0)
        return groups_.empty() ? 0 : 1;
    int result = 0;
    bool emptied = false;
    for (TGroup& group : groups_) {
        group.skip = !MakeRoom(group, length);
        if (group.skip)
            result = 1;
        else if (Pending(group) == 0)
            emptied = true;
    }
    if (emptied && groups_.size() > 1)
        MergeEmpty();
    for (TGroup& group : groups_) {
        if (group.skip)
            continue;
        if (length > 0)
            std::memcpy(group.block.data() + group.length, data, static_cast<size_t>(length));
        group.length += length;
    }
    TFrameQueue::WakeAll(sleepers_);
    sleepers_.clear();
    return result;
}

bool TFanout::MakeRoom(TGroup& group, int length) {
    const bool full = int64_t{group.length} + length > capacity_;
    // Made at the group's first record; a record longer than the storage sits alone in a larger one.
    // Grown first, keeping what is packed, so that a failure leaves the block as it was.
    const size_t kept = full ? 0 : static_cast<size_t>(group.length);
    const size_t needed = std::max(static_cast<size_t>(storage_), kept + static_cast<size_t>(length));
    if (group.block.size() < needed) {
        try {
            group.block.resize(needed);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (full) {
        // A group with an empty block hands it over all the same: a record longer than the capacity goes
        // out behind a frame of length 0, as the queue's packing does. Without the frame the record is
        // dropped and the block stays as it was.
        TSharedFrame* block = TSharedFrame::Copy(group.block.data(), group.length);
        if (!block)
            return false;
        HandOver(block, group);
        group.length = 0;
    }
    return true;
}

void TFanout::HandOver(TSharedFrame* block, const TGroup& group) {
    for (const std::shared_ptr<TFrameQueue>& queue : group.members) {
        block->Hold();
        size_t queued;
        if (queue->AppendQuietly(block, queued))
            sleepers_.push_back(queue);
        if (queued > queueLimit_)
            overfull_.push_back(queue.get());
    }
    block->Release();
}

void TFanout::MergeEmpty() {
    TGroup* into = nullptr;
    for (TGroup& group : groups_) {
        if (group.skip || Pending(group) != 0)
            continue;
        if (!into) {
            into = &group;
            continue;
        }
        into->members.insert(into->members.end(), group.members.begin(), group.members.end());
        group.members.clear();
    }
    std::erase_if(groups_, [](const TGroup& group) { return group.members.empty(); });
}
