// The simulator's own requests and live records, carried over a Nexolink client link.
//
// The library moves one-byte requests, their replies and opaque data records; what they mean belongs
// to the two hosts. This header is that agreement between the simulator and its live clients.
//
// Requests (one byte) and their replies (all integers little-endian):
//   1 INFO    -> 24 bytes: version (int32, 1), samples per second (int32), averaging factor (int32),
//                record size (int32, 48), sensor kind of slots 1 to 4 (4 bytes: 0 none, 1 torque with
//                speed and power, 2 force), state (int32, below)
//   2 START   -> 4 bytes: the sequence number of the first record this client will receive; from now on
//                it receives every record
//   3 STOP    -> 4 bytes: the number of clients still receiving; this client receives nothing more
//   4 STATUS  -> 16 bytes: state (int32), records sent so far (int32), sample time in seconds (double)
//   other     -> 1 byte 0xFF
// States: 0 waiting for clients, 1 recording, 2 recording paused, 3 finished.
//
// The end: after its end record the simulator serves on until every client that STARTed has the whole
// stream, which the client shows by STOP or by disconnecting. A client still taking the rest sends a
// request (STATUS) about once a second while records keep arriving; the simulator gives up on a client
// that it has not heard from for --linger seconds since the end, and says so.
//
// Data: packed 48-byte records, many to a frame; a frame holds whole records only.
//   0  int32   sequence number, counting every record the simulator sends, from 0
//   4  int32   slot 1 to 4; 0 marks the end of the stream (its sequence number is the number of sample
//              records sent before it); -1 is padding, to be ignored
//   8  double  time in seconds
//   16 double  base value (torque in N*m, or force in N)
//   24 double  speed in rpm (torque sensors; 0 otherwise)
//   32 double  power in W (torque sensors; 0 otherwise)
//   40 double  temperature in degrees Celsius
// Records are packed into blocks that leave the server only when full, so the simulator follows its end
// record with one block of padding: that pushes the end record out.
#pragma once

#include <cstdint>
#include <cstring>

namespace Live {

enum TRequest : unsigned char { Info = 1, Start = 2, Stop = 3, Status = 4 };
enum TState : int32_t { Waiting = 0, Recording = 1, Paused = 2, Finished = 3 };
enum TKind : unsigned char { NoSensor = 0, Torque = 1, Force = 2 };

constexpr int32_t Version = 1;
constexpr int RecordSize = 48;
constexpr int InfoSize = 24;
constexpr int StatusSize = 16;
constexpr unsigned char Unknown = 0xFF;
constexpr int32_t EndSlot = 0;
constexpr int32_t PaddingSlot = -1;
// Records of one 4092-byte block, the library's packing unit.
constexpr int RecordsPerBlock = 4092 / RecordSize;

struct TRecord {
    int32_t sequence = 0;
    int32_t slot = 0;
    double time = 0;
    double base = 0;
    double speed = 0;
    double power = 0;
    double temperature = 0;
};

// Little-endian on the wire whatever the host's byte order.
inline void PutInt(unsigned char* at, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

inline int32_t GetInt(const unsigned char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

inline void PutDouble(unsigned char* at, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

inline double GetDouble(const unsigned char* at) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void Encode(const TRecord& record, unsigned char* out) {
    PutInt(out, record.sequence);
    PutInt(out + 4, record.slot);
    PutDouble(out + 8, record.time);
    PutDouble(out + 16, record.base);
    PutDouble(out + 24, record.speed);
    PutDouble(out + 32, record.power);
    PutDouble(out + 40, record.temperature);
}

inline TRecord Decode(const unsigned char* in) {
    TRecord record;
    record.sequence = GetInt(in);
    record.slot = GetInt(in + 4);
    record.time = GetDouble(in + 8);
    record.base = GetDouble(in + 16);
    record.speed = GetDouble(in + 24);
    record.power = GetDouble(in + 32);
    record.temperature = GetDouble(in + 40);
    return record;
}

} // namespace Live
