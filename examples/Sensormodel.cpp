#include "Sensormodel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;
// Load levels of the torque run, in N*m, one per equal share of the time after the run-up.
constexpr std::array<double, 5> LoadSteps{0, 40, 90, 130, 60};
// A load step settles with this time constant (seconds) rather than jumping.
constexpr double LoadLag = 0.15;

// A reproducible value in [-1, 1] for (index, stream): splitmix64 of the two.
double Hash(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    value ^= value >> 31;
    return static_cast<double>(value >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

} // namespace

TSensorModel::TSensorModel(Live::TKind kind, int slot, double duration)
    : kind_(kind), slot_(slot), duration_(std::max(duration, 1.0)) {
    // Byte 0: quantity kind (high half) and model index; byte 1: scale code (high half); byte 2 makes
    // the identifier differ per slot; bytes 5-6 not 0 mean speed and power are measured too.
    if (kind_ == Live::Torque) {
        descriptor_[0] = 0x02; // torque, model 2
        descriptor_[1] = 0x50; // scale code 5: values in N*m (no unit prefix), one decimal
        descriptor_[5] = 0x01;
    } else {
        descriptor_[0] = 0x11; // force, model 1
        descriptor_[1] = 0x40; // scale code 4: values in N (no unit prefix), two decimals
    }
    descriptor_[2] = static_cast<unsigned char>(0x30 + slot);
}

double TSensorModel::Noise(int64_t index, int stream) const {
    return Hash((static_cast<uint64_t>(index) << 8) ^ static_cast<uint64_t>(slot_ * 16 + stream));
}

TSensorModel::TValues TSensorModel::Values(int64_t index, double time) const {
    return kind_ == Live::Torque ? TorqueValues(index, time) : ForceValues(index, time);
}

TSensorModel::TValues TSensorModel::TorqueValues(int64_t index, double time) const {
    const double topSpeed = slot_ <= 2 ? 3000.0 : 1500.0;
    const double runUp = std::min(10.0, 0.2 * duration_);
    const double rest = 4.0 + slot_; // friction torque
    double speed = 0;
    double torque = rest;
    if (time < runUp) {
        // A smooth run-up: the speed follows half a cosine wave, the torque carries the acceleration.
        const double phase = Pi * time / runUp;
        speed = topSpeed * 0.5 * (1 - std::cos(phase));
        torque += 25.0 * std::sin(phase);
    } else {
        const double share = (duration_ - runUp) / LoadSteps.size();
        const auto step = std::min<size_t>(static_cast<size_t>((time - runUp) / share), LoadSteps.size() - 1);
        const double since = time - runUp - step * share;
        const double previous = step == 0 ? 0.0 : LoadSteps[step - 1];
        const double load = LoadSteps[step] + (previous - LoadSteps[step]) * std::exp(-since / LoadLag);
        torque += load;
        speed = topSpeed * (1 - 0.0004 * load); // the motor droops a little under load
    }
    TValues values;
    values.base = torque + 0.3 * Noise(index, 0);
    values.speed = std::max(0.0, speed + 2.0 * Noise(index, 1));
    values.power = values.base * values.speed * 2 * Pi / 60;
    values.temperature = 22.0 + 6.0 * (1 - std::exp(-time / duration_)) + 0.05 * Noise(index, 2);
    return values;
}

TSensorModel::TValues TSensorModel::ForceValues(int64_t index, double time) const {
    const double peak = 2000.0 * slot_;
    const double period = std::min(20.0, duration_ / 3);
    const double phase = std::fmod(time, period) / period;
    double share = 0; // of the peak load
    if (phase < 0.3) {
        share = phase / 0.3;
    } else if (phase < 0.5) {
        share = 1;
    } else if (phase < 0.8) {
        share = (0.8 - phase) / 0.3;
    }
    TValues values;
    values.base = peak * share + 5.0 * Noise(index, 0);
    values.temperature = 21.5 + 1.5 * share + 0.05 * Noise(index, 2);
    return values;
}

double TSensorModel::BaseRange() const {
    return kind_ == Live::Torque ? 200.0 : 2500.0 * slot_;
}
double TSensorModel::SpeedRange() const {
    return kind_ == Live::Torque ? 6000.0 : 0.0;
}
double TSensorModel::PowerRange() const {
    return kind_ == Live::Torque ? 100000.0 : 0.0;
}
float TSensorModel::BaseLimit() const {
    return kind_ == Live::Torque ? 150.0f : 2200.0f * slot_;
}

void TSensorModel::PackSample(double time, const TValues& values, unsigned char* out) {
    std::memset(out, 0, SampleSize);
    std::memcpy(out, &time, 8);
    std::memcpy(out + 8, &values.base, 8);
    std::memcpy(out + 16, &values.temperature, 8);
    std::memcpy(out + 24, &values.speed, 8);
    std::memcpy(out + 32, &values.power, 8);
}
