// The analysis's one way into a channel's data table: opens it and walks its rows into columns of doubles.
// Everything the analysis reads of a data table goes through here.
#pragma once

#include "Channeldata.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TTableSource {
public:
    // Called now and then with the rows read so far and the table's row count.
    using TProgress = std::function<void(int64_t done, int64_t total)>;
    // Called on the calling thread while the other threads read on, with the rows [0, rows) read so far:
    // every column holds their values (faults, event texts and decimals come with the finished data).
    // Called at least once, the last time with every row; what it raises ends the pass and is raised on.
    using TRowsRead = std::function<void(const TChannelData& data, int64_t rows)>;
    // Rows of a part of the pass, read by one thread; the parts begin at multiples of it.
    static constexpr int64_t PartRows = 1 << 16;
    // The rows [first, last) of one part, on the thread that read them: column k (in the order of the
    // columns) holds row first + i at values[k][i]; NaN where Read's columns would hold it.
    struct TPartRows {
        int64_t first = 0;
        int64_t last = 0;
        int64_t tableRows = 0;                         // the rows of the whole table
        const std::vector<TColumn>* columns = nullptr; // names, fields and units; their values empty
        std::vector<const double*> values;
    };
    // Called for each part, on several threads at once and in no particular order; what it raises ends
    // the pass and is raised on.
    using TPartRead = std::function<void(const TPartRows& part)>;

    // Reads every row of the data table at `path` (its schema beside it). The base value's column is named
    // `baseName` with unit `baseUnit`. A row that is damaged or holds a field that is not a number becomes
    // a fault and NaN in its columns; the walk goes on. TArchiveError naming the file when the table or its
    // schema is missing, or the schema does not describe the rows.
    static TChannelData Read(const std::string& path, const std::string& baseName,
                             const std::string& baseUnit, const TProgress& progress = {},
                             const TRowsRead& rowsRead = {});
    // Reads every row as Read does, but keeps none of them: each part's rows go to `partRead` and the
    // columns come back empty (their names, units and decimals, the faults and event texts as Read's).
    static TChannelData Scan(const std::string& path, const std::string& baseName,
                             const std::string& baseUnit, const TPartRead& partRead,
                             const TProgress& progress = {});
};
