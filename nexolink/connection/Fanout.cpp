#include "Fanout.h"

#include <algorithm>
#include <cstdint>

TFanout::TFanout(int capacity, int storage) : capacity_(capacity), storage_(std::max(capacity, storage)) {}

TFanout::~TFanout() {
    for (TGroup& group : groups_)
        if (group.block)
            group.block->Release();
}

void TFanout::Join(TFrameQueue& queue) {
    for (const TGroup& group : groups_)
        if (std::find(group.members.begin(), group.members.end(), &queue) != group.members.end())
            return;
    auto empty =
        std::find_if(groups_.begin(), groups_.end(), [](const TGroup& g) { return Pending(g) == 0; });
    if (empty == groups_.end())
        empty = groups_.emplace(groups_.end());
    empty->members.push_back(&queue);
}

void TFanout::Leave(TFrameQueue& queue) {
    for (auto group = groups_.begin(); group != groups_.end(); ++group) {
        auto member = std::find(group->members.begin(), group->members.end(), &queue);
        if (member == group->members.end())
            continue;
        group->members.erase(member);
        if (group->members.empty()) {
            if (group->block)
                group->block->Release();
            groups_.erase(group);
        }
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
    for (TGroup& group : groups_)
        if (!group.skip)
            group.block->Append(data, length);
    return result;
}

bool TFanout::MakeRoom(TGroup& group, int length) {
    const int pending = Pending(group);
    const bool full = int64_t{pending} + length > capacity_;
    if (!full && group.block)
        return true;
    // The next block is made first: without it the record is dropped and the block stays as it was.
    TSharedFrame* next = TSharedFrame::Create(std::max(storage_, length));
    if (!next)
        return false;
    if (full) {
        // A group that has not begun hands over an empty block: a record longer than the capacity goes
        // out behind a frame of length 0, as the queue's packing does.
        TSharedFrame* block = group.block ? group.block : TSharedFrame::Create(0);
        if (!block) {
            next->Release();
            return false;
        }
        HandOver(block, group);
    }
    group.block = next;
    return true;
}

void TFanout::HandOver(TSharedFrame* block, const TGroup& group) {
    for (TFrameQueue* queue : group.members) {
        block->Hold();
        if (queue->Append(block) > queueLimit_)
            overfull_.push_back(queue);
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
    std::erase_if(groups_, [](TGroup& group) {
        if (!group.members.empty())
            return false;
        if (group.block)
            group.block->Release();
        return true;
    });
}
