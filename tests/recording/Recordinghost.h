// What the recording tests need of a host: descriptors, sample records, and reading back what the data
// saver left in the archive with the archive's own readers.
#pragma once

#include "Archivenames.h"
#include "Dbfreader.h"
#include "Eventline.h"
#include "Numberformat.h"
#include "Texttablereader.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace recording {

// A sensor descriptor: bytes 0..2 as given, bytes 5-6 not 0 when the sensor gives speed and power.
struct TDescriptor {
    unsigned char bytes[8] = {};
    TDescriptor(unsigned char b0, unsigned char b1, unsigned char b2, bool speedAndPower) {
        bytes[0] = b0;
        bytes[1] = b1;
        bytes[2] = b2;
        bytes[5] = speedAndPower ? 1 : 0;
    }
};

// A 57-byte sample record with an empty event text.
struct TSample {
    unsigned char bytes[57] = {};
    explicit TSample(double time, double base = 0, double temperature = 0, double speed = 0,
                     double power = 0) {
        const double values[5] = {time, base, temperature, speed, power};
        std::memcpy(bytes, values, sizeof values);
    }
};

inline void SetLocaleVariable(const char* value) {
#ifdef _WIN32
    _putenv_s("LC_ALL", value);
#else
    setenv("LC_ALL", value, 1);
#endif
}

inline std::string ContentsPath(const std::string& root) {
    return TArchiveNames::Join(root, "Contents.dbf");
}

// The experiment folder that row `row` of the contents table names.
inline std::string ExperimentFolder(const std::string& root, int row) {
    TDbfReader contents(ContentsPath(root));
    return TArchiveNames::FromStored(root, contents.AsText(row, contents.RequireField("ImDirData")));
}

inline std::vector<std::string> EventList(const std::string& folder, int slot) {
    return TEventLine::ReadList(TArchiveNames::Join(folder, TArchiveNames::EventListFile(slot)));
}

inline std::string DataTablePath(const std::string& folder, int slot) {
    return TArchiveNames::Join(folder, TArchiveNames::DataTableFile(slot));
}

// One field of every row of a data table.
inline std::vector<std::string> Column(const std::string& folder, int slot, const char* field) {
    TTextTableReader table(DataTablePath(folder, slot));
    std::vector<std::string> values;
    const int index = table.FieldIndex(field);
    for (int64_t row = 0; row < table.RowCount(); ++row)
        values.push_back(table.Field(row, index));
    return values;
}

// The time text of the event lines, as the recorder writes it.
inline std::string TimeText(double time) {
    return TNumberFormat::Fixed(time, 4, '.');
}

} // namespace recording
