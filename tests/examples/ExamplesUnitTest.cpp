// The example programs' own pieces: option parsing, the sensor models, the live records and the live
// client's check of the stream.
#include "Liveclient.h"
#include "Liveprotocol.h"
#include "Sensormodel.h"
#include "Simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Kinds = std::array<Live::TKind, 4>;
// Short names keep an expected row on one line; its entries run from slot 1 to slot 4.
constexpr auto T = Live::Torque;
constexpr auto F = Live::Force;
constexpr auto N = Live::NoSensor;

// A single digit from 1 to 4 fills that many slots, alternating torque and force, so "2" gives
// torque, force and two empty slots. A list goes by position: "-" leaves its slot empty, and slots
// past the end of the list stay empty. A text that leaves all four slots empty is refused.
TEST(SimulatorOptions, ChannelListsNameTheSlotsOrAreRefused) {
    const struct {
        const char* text;
        bool ok;
        Kinds slots;
    } cases[] = {
        {"4", true, {T, F, T, F}},
        {"2", true, {T, F, N, N}},
        {"torque,-,force", true, {T, N, F, N}},
        {"-,-,-,force", true, {N, N, N, F}},
        {"-", false, {}},
        {"0", false, {}},
        {"5", false, {}},
        {"torque,force,torque,force,force", false, {}},
        {"torque,weight", false, {}},
    };
    for (const auto& test : cases) {
        // Filled with torque beforehand, so that the comparison below also proves that a refused
        // text leaves the caller's slots untouched.
        Kinds slots{T, T, T, T};
        EXPECT_EQ(TSimulator::ParseSlots(test.text, slots), test.ok) << test.text;
        EXPECT_EQ(slots, (test.ok ? test.slots : Kinds{T, T, T, T})) << test.text;
    }
}

TEST(SimulatorOptions, EventListsAreKindAtSeconds) {
    std::vector<TSimulator::TEvent> events;
    ASSERT_TRUE(TSimulator::ParseEvents("mark@5,pause@10,resume@12.5", events));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, TSimulator::TEventKind::Mark);
    EXPECT_EQ(events[1].kind, TSimulator::TEventKind::Pause);
    EXPECT_EQ(events[2].kind, TSimulator::TEventKind::Resume);
    EXPECT_DOUBLE_EQ(events[2].time, 12.5);
    // The vector still holds the three events parsed above, so this also shows that a successful
    // parse replaces old contents instead of adding to them.
    ASSERT_TRUE(TSimulator::ParseEvents("none", events));
    EXPECT_TRUE(events.empty());
    // In order: no time given, an unknown kind, a negative time, a time that is not a number, an
    // empty time, and an empty item between two commas.
    for (const char* bad : {"pause", "jump@3", "mark@-1", "mark@x", "mark@", "mark@1,,pause@2"}) {
        EXPECT_FALSE(TSimulator::ParseEvents(bad, events)) << bad;
    }
}

TEST(SensorModel, TorquePowerFollowsTorqueAndSpeedAndLoadSteps) {
    const TSensorModel model(Live::Torque, 1, 60);
    EXPECT_TRUE(model.HasSpeedAndPower());
    // The quantity kind sits in the upper four bits of the first descriptor byte: 0 for torque, 1
    // for force.
    EXPECT_EQ(model.Descriptor()[0] >> 4, 0) << "quantity kind torque";
    EXPECT_NE(model.Descriptor()[5] | model.Descriptor()[6], 0) << "speed and power flag";
    double lowest = 1e9, highest = -1e9;
    // 300000 samples at 5000 per second are the model's whole 60 s; taking every 997th, about 0.2
    // s apart, leaves 301 checks.
    for (int64_t index = 0; index < 300000; index += 997) {
        const double time = index / 5000.0;
        const auto values = model.Values(index, time);
        // Power is torque times angular speed, and 2 pi / 60 turns revolutions per minute into
        // radians per second: 100 Nm at 3000 rpm give about 31416 W. The fixed 1e-9 keeps the
        // tolerance above zero while the shaft stands still.
        EXPECT_NEAR(values.power, values.base * values.speed * 2 * 3.14159265358979 / 60,
                    1e-6 * values.power + 1e-9);
        EXPECT_GE(values.speed, 0);
        if (time > 12) { // after the run-up
            lowest = std::min(lowest, values.base);
            highest = std::max(highest, values.base);
            EXPECT_NEAR(values.speed, 2900, 110) << "full speed, a little less under load";
        }
    }
    EXPECT_GT(highest - lowest, 100) << "the load steps show in the torque";
    // The end-to-end test builds a second model to work out the values it expects in the tables,
    // which only works if a sample depends on nothing but its index, time and model settings.
    const auto again = model.Values(12345, 12345 / 5000.0);
    EXPECT_EQ(again.base, model.Values(12345, 12345 / 5000.0).base) << "values are reproducible";
}

TEST(SensorModel, ForceGoesThroughItsLoadCycle) {
    const TSensorModel model(Live::Force, 2, 60);
    EXPECT_FALSE(model.HasSpeedAndPower());
    EXPECT_EQ(model.Descriptor()[0] >> 4, 1) << "quantity kind force";
    double highest = 0;
    // Covers the first 20 s in steps of about 0.02 s, fine enough to catch a sample close to the
    // peak.
    for (int64_t index = 0; index < 100000; index += 101) {
        const auto values = model.Values(index, index / 5000.0);
        EXPECT_GE(values.base, -10);
        EXPECT_LE(values.base, 4010);
        EXPECT_EQ(values.speed, 0);
        highest = std::max(highest, values.base);
    }
    EXPECT_GT(highest, 3980) << "the cycle reaches the peak load of slot 2";
}

TEST(LiveProtocol, RecordsAreLittleEndianAndRoundTrip) {
    const Live::TRecord record{0x01020304, 3, 1.5, -2.25, 3000, 1e5, 23.4};
    unsigned char bytes[Live::RecordSize];
    Live::Encode(record, bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(bytes[4], 3);
    // The sequence takes bytes 0 to 3 and the slot bytes 4 to 7, so the time fills bytes 8 to 15
    // with its sign and exponent byte last.
    EXPECT_EQ(bytes[15], 0x3F) << "1.5 as a little-endian double ends with 3F";
    const auto back = Live::Decode(bytes);
    EXPECT_EQ(back.sequence, record.sequence);
    EXPECT_EQ(back.slot, 3);
    EXPECT_EQ(back.base, -2.25);
    EXPECT_EQ(back.temperature, 23.4);
    // A record is 48 bytes, so the 12 bytes left in the block cannot hold another.
    EXPECT_EQ(Live::RecordsPerBlock * Live::RecordSize, 4080) << "85 records fill a 4092-byte block";
}

// The slot follows from the sequence: 10 goes to slot 3, 11 to slot 4, 12 to slot 1.
Live::TRecord Sample(int32_t sequence) {
    return {sequence, sequence % 4 + 1, 0, 0, 0, 0, 0};
}
// The end record carries the sequence after the last sample, which is how a client can notice that
// the tail was lost.
Live::TRecord End(int32_t sequence) {
    return {sequence, Live::EndSlot, 0, 0, 0, 0, 0};
}
Live::TRecord Padding(int32_t sequence) {
    return {sequence, Live::PaddingSlot, 0, 0, 0, 0, 0};
}

// Hands the client one frame of records, as the library's data handler would.
void Feed(TLiveClient& client, const std::vector<Live::TRecord>& records) {
    std::vector<unsigned char> bytes(records.size() * Live::RecordSize);
    for (size_t i = 0; i < records.size(); ++i) {
        Live::Encode(records[i], bytes.data() + i * Live::RecordSize);
    }
    client.Receive(bytes.data(), static_cast<int>(bytes.size()));
}

// The defaults will do, because these tests never connect: they call the client's handlers
// directly.
TLiveClient::TOptions Unused() {
    return {};
}

TEST(LiveStream, WholeStreamIsComplete) {
    TLiveClient client(Unused());
    // The stream begins at record 10, so the ten records before it must not count as missing.
    client.Started(10);
    Feed(client, {Sample(10), Sample(11), Sample(12)});
    Feed(client, {Sample(13), End(14), Padding(14), Padding(14)});
    const auto summary = client.Summary();
    EXPECT_TRUE(summary.Complete());
    // Only the four samples count; the end and padding records do not.
    EXPECT_EQ(summary.received, 4);
    EXPECT_EQ(summary.perSlot[3], 1) << "sequence 11 is slot 4";
}

// Each stream should bring samples 0 to 3 and then End(4). In "a lost tail" the end record arrives
// when 2 was due, so 2 and 3 are missing. In "a repeat" the second 1 comes when 2 was due: it
// counts as out of order, and nothing is missing.
TEST(LiveStream, LossesAreFound) {
    const struct {
        const char* name;
        std::vector<std::vector<Live::TRecord>> frames;
        int64_t missing;
        int64_t outOfOrder;
    } cases[] = {
        {"a gap", {{Sample(0), Sample(1), Sample(3)}, {End(4)}}, 1, 0},
        {"a lost tail", {{Sample(0), Sample(1)}, {End(4)}}, 2, 0},
        {"a lost head", {{Sample(2), Sample(3)}, {End(4)}}, 2, 0},
        {"a repeat", {{Sample(0), Sample(1), Sample(1), Sample(2), Sample(3)}, {End(4)}}, 0, 1},
    };
    for (const auto& test : cases) {
        TLiveClient client(Unused());
        client.Started(0);
        for (const auto& frame : test.frames) {
            Feed(client, frame);
        }
        const auto summary = client.Summary();
        EXPECT_FALSE(summary.Complete()) << test.name;
        EXPECT_EQ(summary.missing, test.missing) << test.name;
        EXPECT_EQ(summary.outOfOrder, test.outOfOrder) << test.name;
    }
}

TEST(LiveStream, DroppedLinkAndBrokenFramesEndOrSpoilTheStream) {
    TLiveClient client(Unused());
    client.Started(0);
    // Five bytes are neither a whole number of 48-byte records nor the three-byte notice of a
    // dropped link.
    const unsigned char broken[5] = {1, 2, 3, 4, 5};
    client.Receive(broken, 5);
    EXPECT_EQ(client.Summary().badFrames, 1);
    const unsigned char dropped[3] = {51, 1, 0};
    client.Receive(dropped, 3);
    EXPECT_TRUE(client.Summary().dropped);
    // With a timeout of zero this can only succeed if the drop alone already counts as the end of
    // the wait. A true result therefore does not mean a whole stream, which Complete() has to
    // tell.
    EXPECT_TRUE(client.WaitForEnd(0)) << "a dropped link ends the wait";
    EXPECT_FALSE(client.Summary().Complete());
}

} // namespace
