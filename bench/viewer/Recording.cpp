#include "Recording.h"

#include "nexolink.h"

#include <cmath>
#include <cstring>

namespace {

void Sample(DS_Saver* saver, int slot, double time, double base, double speed, double power) {
    unsigned char record[57] = {};
    const double temperature = 23.4 + 0.5 * std::sin(time / 50);
    std::memcpy(record + 0, &time, 8);
    std::memcpy(record + 8, &base, 8);
    std::memcpy(record + 16, &temperature, 8);
    std::memcpy(record + 24, &speed, 8);
    std::memcpy(record + 32, &power, 8);
    DS_SaveToFile(saver, slot, record);
}

} // namespace

bool RecordExperiment(const TRecordingPlan& plan) {
    DS_Saver* saver = DS_CreateDSaver("Test run", plan.Root.c_str(), std::to_string(plan.Rate).c_str(), 1, 0);
    if (!saver)
        return false;
    // Torque sensor, model 1, scale code 4 (no prefix, two decimals), with speed and power.
    const unsigned char torque[8] = {0x01, 0x40, 0x12, 0, 0, 1, 0, 0};
    // Force sensor, model 2, scale code 4, base value only.
    const unsigned char force[8] = {0x12, 0x40, 0x34, 0, 0, 0, 0, 0};
    // Power in W, as the scale code's empty prefix says the archive holds it: up to 320 N*m at 2,700 rpm.
    DS_CreateChannel(saver, 1, torque, 10, 500, 3000, 100000, 1, 250);
    if (plan.ForceChannel)
        DS_CreateChannel(saver, 2, force, 10, 2000, 0, 0, 1, 1000);
    int event = 1;
    DS_StartZapis(saver, event++);
    const double period = 1.0 / plan.Rate;
    const int64_t pauseAt = plan.Rows * 6 / 10;
    const double pauseLength = plan.Rows * period / 10; // no samples while paused
    double shift = 0;
    for (int64_t i = 0; i < plan.Rows; ++i) {
        if (i == plan.Rows / 4 || i == plan.Rows * 4 / 10)
            DS_UstSobOperator(saver, event++);
        if (i == pauseAt) {
            DS_PriostZapis(saver, event++);
            shift = pauseLength;
            DS_ProdolZapis(saver, event++);
        }
        const double t = i * period + shift;
        const double phase = 2 * M_PI * t / (plan.Rows * period / 3);
        const double speed = 1500 + 1200 * std::sin(phase / 2);
        double torqueValue = 320 * std::sin(phase) + 40 * std::sin(7 * phase);
        // Two rows long, towards the other side of zero, every 1,000 rows, on rows the first pass skips.
        if (plan.Spikes && (i % 1000 == 3 || i % 1000 == 4))
            torqueValue -= std::copysign(250.0, torqueValue);
        Sample(saver, 1, t, torqueValue, speed, torqueValue * speed * M_PI / 30);
        if (plan.ForceChannel)
            Sample(saver, 2, t, 1200 * std::cos(phase / 3) + 150 * std::sin(11 * phase), 0, 0);
    }
    DS_StopZapis(saver, event++);
    DS_Close(saver);
    return true;
}
