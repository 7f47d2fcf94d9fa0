// A channel's rows as CSV: one header line of names with their units, one line per row of the time range,
// decimal point, every number with the decimals it was stored with, the row's event text last. The file is
// written whole or not at all.
#pragma once

#include "Channel.h"
#include "Channeldata.h"
#include "Tablesource.h"

#include <string>

class TCsvExport {
public:
    // Rows with from <= time <= to. TArchiveError naming `path` when it cannot be written. `progress`, when
    // given, hears of the rows written so far of the range's rows, at the start and now and then; an
    // exception it throws stops the export and leaves the file as it was.
    static void Write(const TChannelData& data, double from, double to, const std::string& path,
                      const TTableSource::TProgress& progress = {});
    // The header line: "time [s],torque [Nm],...,event".
    static std::string Header(const TChannelData& data);
};
