/*
 * Counts what arrives of a live stream and what is lost, and lets the caller wait for its end.
 * Connect, Start, WaitForEnd and Disconnect are called in that order; meanwhile the library hands
 * frames to OnData, and Receive decodes them for Take, which checks each sequence number against
 * expected_. Both sides share summary_ under lock_, and ended_ wakes the waiter at the end record
 * or a drop. Requests are sent without holding lock_.
 */
#include "Liveclient.h"

#include <algorithm>
#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

// A stream that starts at 5 and holds 3 records ends with sequence 8, so received must be 8 - 5 =
// 3. An empty one passes with received 0 and both sequences equal.
bool TLiveClient::TSummary::Complete() const {
    return endSequence && firstSequence && !dropped && missing == 0 && outOfOrder == 0 && badFrames == 0 &&
           (received == 0 || firstReceived == firstSequence) && received == *endSequence - *firstSequence;
}

TLiveClient::TLiveClient(TOptions options) : options_(std::move(options)) {}

TLiveClient::~TLiveClient() {
    Disconnect();
}

bool TLiveClient::Connect() {
    if (!api_.Load(options_.library)) {
        error_ = "cannot load Nexolink: " + api_.Error();
        return false;
    }
    if (!api_.HasClient()) {
        error_ = "the loaded Nexolink lacks the CC_ exports";
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(options_.connectTimeout);
    // Tries at least once, even with a time-out of 0. A failed attempt's connector is closed
    // before the next one is created.
    do {
        connector_ = api_.CC_CreateConnector(options_.host.c_str(), options_.port, &TLiveClient::OnData, this,
                                             options_.trace);
        if (connector_ != nullptr && api_.CC_OpenConnector(connector_) == 0) {
            // The identifier exchange may have failed even though the connection stood: INFO shows it.
            if (Info()) {
                return true;
            }
        }
        if (connector_ != nullptr) {
            api_.CC_CloseConnector(connector_);
            connector_ = nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (Clock::now() < deadline);
    error_ = "no simulator answers at " + options_.host + ":" + std::to_string(options_.port);
    return false;
}

bool TLiveClient::Request(unsigned char code, unsigned char* reply, int& length) {
    length = 0;
    return connector_ != nullptr && api_.CC_SendRequest(connector_, code, reply, &length) == 0;
}

std::optional<TLiveClient::TInfo> TLiveClient::Info() {
    unsigned char reply[100];
    int length = 0;
    // A reply of another version counts as no answer, so Connect retries until its time-out.
    if (!Request(Live::Info, reply, length) || length != Live::InfoSize ||
        Live::GetInt(reply) != Live::Version) {
        return std::nullopt;
    }
    TInfo info;
    info.rate = Live::GetInt(reply + 4);
    info.averaging = Live::GetInt(reply + 8);
    info.recordSize = Live::GetInt(reply + 12);
    for (int slot = 0; slot < 4; ++slot) {
        info.slots[slot] = static_cast<Live::TKind>(reply[16 + slot]);
    }
    info.state = static_cast<Live::TState>(Live::GetInt(reply + 20));
    return info;
}

bool TLiveClient::Start() {
    unsigned char reply[100];
    int length = 0;
    // The one-byte reply to an unknown request fails the length test too.
    if (!Request(Live::Start, reply, length) || length != 4) {
        error_ = "the simulator did not answer START";
        return false;
    }
    Started(Live::GetInt(reply));
    return true;
}

// If the first record was 7 and the late reply says 5, 2 are added to missing. Had the reply come
// first, Take would have started at 5 and counted the same 2.
void TLiveClient::Started(int32_t firstSequence) {
    std::lock_guard lock(lock_);
    summary_.firstSequence = firstSequence;
    // Records may arrive before the START reply does: a late reply still shows a lost head.
    if (summary_.firstReceived && *summary_.firstReceived > firstSequence) {
        summary_.missing += *summary_.firstReceived - firstSequence;
    }
}

bool TLiveClient::WaitForEnd(double seconds) {
    // The cast gives the deadline the clock's own duration type, as std::min below needs two
    // arguments of one type.
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (true) {
        // Must run before the lock is taken: it locks lock_ itself, and std::mutex is not
        // recursive.
        SayStillTaking();
        std::unique_lock lock(lock_);
        const auto until = std::min(deadline, Clock::now() + std::chrono::seconds(1));
        if (ended_.wait_until(lock, until,
                              [this] { return summary_.endSequence.has_value() || summary_.dropped; })) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
    }
}

// While records keep arriving, a STATUS about once a second tells the simulator that this client is
// still taking the stream, so that at the end it waits for the rest (Liveprotocol.h).
void TLiveClient::SayStillTaking() {
    {
        // Held only for the check, so that Receive is not blocked while the request is under way.
        // With no new record since the last time nothing is sent, so a stalled stream falls
        // silent.
        std::lock_guard lock(lock_);
        const auto now = Clock::now();
        if (summary_.received == told_ || now - toldAt_ < std::chrono::seconds(1)) {
            return;
        }
        told_ = summary_.received;
        toldAt_ = now;
    }
    unsigned char reply[100];
    int length = 0;
    Request(Live::Status, reply, length);
}

// A second call finds connector_ null and does nothing, so the destructor may follow an explicit
// Disconnect.
void TLiveClient::Disconnect() {
    if (connector_ == nullptr) {
        return;
    }
    unsigned char reply[100];
    int length = 0;
    // The connector never says goodbye by itself; DISCONNECT lets the server end the link in order.
    api_.CC_SendRequest(connector_, 51, reply, &length);
    api_.CC_CloseConnector(connector_);
    connector_ = nullptr;
}

TLiveClient::TSummary TLiveClient::Summary() const {
    std::lock_guard lock(lock_);
    return summary_;
}

void NX_CALL TLiveClient::OnData(void* self, const unsigned char* record, int length) {
    static_cast<TLiveClient*>(self)->Receive(record, length);
}

// Holds lock_ for the whole frame; Take relies on that and does not lock.
void TLiveClient::Receive(const unsigned char* bytes, int length) {
    std::lock_guard lock(lock_);
    // The library's notice that the server dropped the data connection: 51, 1, 0.
    if (length == 3 && bytes[0] == 51 && bytes[1] == 1 && bytes[2] == 0) {
        summary_.dropped = true;
        ended_.notify_all();
        return;
    }
    // Tested after the 3-byte notice, which would otherwise count as a bad frame. A frame of 100
    // bytes is rejected whole, its two complete records included.
    if (length % Live::RecordSize != 0) {
        ++summary_.badFrames;
        return;
    }
    for (int at = 0; at < length; at += Live::RecordSize) {
        Take(Live::Decode(bytes + at));
    }
}

void TLiveClient::Take(const Live::TRecord& record) {
    // Padding leaves before its sequence number can touch expected_.
    if (record.slot == Live::PaddingSlot) {
        return;
    }
    if (expected_ < 0) {
        expected_ = summary_.firstSequence.value_or(record.sequence);
        summary_.firstReceived = record.sequence;
    }
    // With 7 as the last record, expected_ is 8; an end record numbered 10 adds the lost 8 and 9
    // to missing.
    if (record.slot == Live::EndSlot) {
        if (record.sequence > expected_) {
            summary_.missing += record.sequence - expected_;
        }
        summary_.endSequence = record.sequence;
        ended_.notify_all();
        return;
    }
    // A duplicate or late record is not counted as received. In 5, 7, 6 the 7 adds one to missing,
    // and the 6 adds one to outOfOrder without taking that back.
    if (record.sequence < expected_) {
        ++summary_.outOfOrder;
        return;
    }
    summary_.missing += record.sequence - expected_;
    expected_ = record.sequence + 1;
    // A record of another slot number still advances expected_ but is not counted as received.
    if (record.slot >= 1 && record.slot <= 4) {
        ++summary_.received;
        ++summary_.perSlot[record.slot - 1];
        summary_.last[record.slot - 1] = record;
    }
}
