// The simulated sensors: a torque sensor with speed and power, and a force sensor.
//
// Every value is a pure function of the slot and the sample's index, so a test can compute exactly what
// the simulator recorded. The torque sensor runs a motor up to speed, then through load steps; power is
// torque times angular speed of the noisy values, so the three stay consistent. The force sensor goes
// through a repeated load cycle (ramp up, hold, ramp down, rest).
#pragma once

#include "Liveprotocol.h"

#include <array>
#include <cstdint>

class TSensorModel {
public:
    struct TValues {
        double base = 0;
        double speed = 0;
        double power = 0;
        double temperature = 0;
    };

    static constexpr int DescriptorSize = 16;
    static constexpr int SampleSize = 57;

    // `duration` is the length of the run in seconds; the run-up and the load cycle scale with it.
    TSensorModel(Live::TKind kind, int slot, double duration);

    Live::TKind Kind() const { return kind_; }
    bool HasSpeedAndPower() const { return kind_ == Live::Torque; }

    // The values of sample `index`, taken at time `time`.
    TValues Values(int64_t index, double time) const;

    // The sensor descriptor that the data saver keeps a pointer to (the model must outlive the channel).
    const unsigned char* Descriptor() const { return descriptor_.data(); }
    // The ranges and the permissible limit given when the channel is created.
    double BaseRange() const;
    double SpeedRange() const;
    double PowerRange() const;
    float BaseLimit() const;

    // The 57-byte sample record of the data saver: time, base, temperature, speed, power, an unused
    // byte and an empty 16-byte event text.
    static void PackSample(double time, const TValues& values, unsigned char* out);

private:
    TValues TorqueValues(int64_t index, double time) const;
    TValues ForceValues(int64_t index, double time) const;
    double Noise(int64_t index, int stream) const;

    Live::TKind kind_;
    int slot_;
    double duration_;
    std::array<unsigned char, DescriptorSize> descriptor_{};
};
