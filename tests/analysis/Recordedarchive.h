// An experiment of known values recorded through the DS_ exports, as the acquisition program records one,
// with the rows it was given kept for the tests to compute what they expect on their own.
//
// Rate 1000 samples/s, averaging 10: one row every 0.01 s. Slot 1 is a torque sensor with speed and power
// (torque with 2 decimals, speed 3, power 1), slot 2 a force sensor (1 decimal). 300 rows: 1-Start at 0 s,
// 2-Click at 0.99 s, 3-Pause at 1.99 s, the host sends nothing until 4-Resume at 3.00 s, 5-Click at 3.49 s,
// 6-End at 3.99 s.
#pragma once

#include "Scratchfolder.h"
#include "nexolink.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace analysis_test {

struct TRow {
    double time, torque, speed, power, temperature, force;
};

inline double Round(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The known rows and their recording into an archive root.
class TKnownExperiment {
public:
    static constexpr int RowCount = 300;
    static constexpr int TorqueRange = 50;
    static constexpr int SpeedRange = 3000;
    static constexpr int PowerRange = 20000;
    static constexpr int ForceRange = 200;

    TKnownExperiment() {
        for (int i = 0; i < RowCount; ++i) {
            const double t = (i < 200 ? i : i + 100) / 100.0;
            TRow row;
            row.time = t;
            row.torque = Round(10 + 5 * std::sin(2 * std::numbers::pi * t / 1.3), 2);
            row.speed = Round(1500 + 100 * t, 3);
            row.power = Round(2 * std::numbers::pi * row.speed * row.torque / 60, 1);
            row.temperature = Round(20 + t, 1);
            row.force = Round(100 + 20 * std::cos(t), 1);
            rows.push_back(row);
        }
    }

    std::vector<TRow> rows;

    // Records the rows as one experiment into the archive at root.
    void Record(const std::string& root) const {
        DS_Saver* saver = DS_CreateDSaver("Known values", root.c_str(), "1000", 1, 0);
        // Torque (kind 0), scale code 1 (two decimals), speed and power.
        const unsigned char torque[8] = {0x01, 0x10, 0x42, 0, 0, 1, 0, 0};
        // Force (kind 1), scale code 2 (one decimal), base value only.
        const unsigned char force[8] = {0x12, 0x20, 0x07, 0, 0, 0, 0, 0};
        DS_CreateChannel(saver, 1, torque, 10, TorqueRange, SpeedRange, PowerRange, 10, 40.0f);
        DS_CreateChannel(saver, 2, force, 10, ForceRange, 0, 0, 10, 150.0f);
        DS_StartZapis(saver, 1);
        for (int i = 0; i < RowCount; ++i) {
            if (i == 200)
                DS_ProdolZapis(saver, 4);
            const TRow& row = rows[i];
            Sample(saver, 1, row.time, row.torque, row.temperature, row.speed, row.power);
            Sample(saver, 2, row.time, row.force, row.temperature, 0, 0);
            if (i == 99)
                DS_UstSobOperator(saver, 2);
            if (i == 199)
                DS_PriostZapis(saver, 3);
            if (i == 249)
                DS_UstSobOperator(saver, 5);
        }
        DS_StopZapis(saver, 6);
        DS_Close(saver);
    }

private:
    static void Sample(DS_Saver* saver, int slot, double time, double base, double temperature, double speed,
                       double power) {
        unsigned char record[57] = {};
        const double values[5] = {time, base, temperature, speed, power};
        std::memcpy(record, values, sizeof values);
        DS_SaveToFile(saver, slot, record);
    }
};

// The known experiment recorded into an archive root of the test's own.
class TRecordedArchive : public TKnownExperiment {
public:
    TRecordedArchive() { Record(root_.Path()); }
    std::string Root() const { return root_.Path(); }

private:
    TScratchFolder root_;
};

} // namespace analysis_test
