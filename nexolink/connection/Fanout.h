// TFanout: packs the host's records for every active client of a server connector, building each block
// once for all the clients that receive the same block.
//
// A client's blocks depend only on the bytes now in its partly filled block: it packs every record sent
// while it is active, and a block is handed over when the next record would make it longer than the
// capacity. Clients whose partly filled blocks hold the same bytes therefore go on receiving the same
// blocks, and share one: such a group keeps one block under construction, and a full block is handed to
// every member's queue as one shared frame. A client that starts forms a group with the others that have
// an empty block (a new group, or one that has just handed over), so the groups stay few, one when the
// clients start before the records flow. The host's cost per record is one copy per group, whatever the
// number of clients.
//
// A group packs into storage of its own, which stays in the host thread's cache, and copies the block into
// a new shared frame only when it hands the block over. Packing straight into the frame would write every
// record into memory that a data thread has just read and freed on another core: each record's store then
// waits for its cache line to come over, several times the cost of the copy.
//
// Used under the connector's lock.
#pragma once

#include "Framequeue.h"
#include "Sharedframe.h"

#include <cstddef>
#include <memory>
#include <vector>

class TFanout {
public:
    // capacity: the largest block that packing builds; storage: the room each block is made with.
    TFanout(int capacity, int storage);
    TFanout(const TFanout&) = delete;
    TFanout& operator=(const TFanout&) = delete;

    // The queue receives the packed records from the next one on; a member stays as it is.
    void Join(const std::shared_ptr<TFrameQueue>& queue);
    // The queue receives no more packed records; its part of the block under construction is dropped.
    void Leave(TFrameQueue& queue);
    // Packs the record for every member: 0 done; 1 out of memory for some group (the record is dropped
    // for its members, their blocks stay as they were).
    int AddPacked(const void* data, int length);
    // The queues that held more than `limit` bytes after a hand-over of the last AddPacked.
    const std::vector<TFrameQueue*>& Overfull() const { return overfull_; }
    void SetQueueLimit(size_t limit) { queueLimit_ = limit; }

private:
    struct TGroup {
        std::vector<unsigned char> block; // the block under construction, its first `length` bytes
        int length = 0;
        std::vector<std::shared_ptr<TFrameQueue>> members;
        bool skip = false; // out of memory for the current record
    };

    // Makes the group ready for a record of `length` bytes, handing its block over if the record does
    // not fit; false if out of memory.
    bool MakeRoom(TGroup& group, int length);
    void HandOver(TSharedFrame* block, const TGroup& group);
    // Joins the groups that have just handed over, or not begun, into one: their blocks are all empty.
    void MergeEmpty();
    static int Pending(const TGroup& group) { return group.length; }

    int capacity_;
    int storage_;
    size_t queueLimit_ = static_cast<size_t>(-1);
    std::vector<TGroup> groups_;
    std::vector<TFrameQueue*> overfull_;
    // The members whose consumers slept through the hand-overs of the current record: woken at its end.
    std::vector<std::shared_ptr<TFrameQueue>> sleepers_;
};
