#include "Tablesource.h"

#include "Archiveerror.h"
#include "Numberformat.h"
#include "Processors.h"
#include "Texttablereader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
// The threads take the parts one after another, so that a thread the system holds back delays only the
// part it reads. A table of one part is read by the calling thread alone.
constexpr int64_t PartRows = TTableSource::PartRows;
// Rows handed on at least at a time while the pass goes on.
constexpr int64_t SlabRows = 1 << 18;
// Rows between two updates of the shared count of rows read (and two progress reports).
constexpr int64_t ReportRows = 1 << 16;

int DecimalsOf(std::string_view text) {
    const size_t point = text.find_first_of(".,");
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// A numeric field of the table, in the order of the columns.
struct TNumericField {
    int index = 0;
    int offset = 0;
    int width = 0;
};

// The numeric fields the table has, in their column order, and their columns in `data` (sized to the row
// count when they are to be kept).
std::vector<TNumericField> NumericFields(const TTextTableReader& table, const std::string& baseName,
                                         const std::string& baseUnit, bool keep, TChannelData& data) {
    struct TKnown {
        const char* field;
        std::string name;
        std::string unit;
    };
    const TKnown known[] = {
        {"Time", "time", "s"},
        {"BaseValue", baseName, baseUnit},
        {"Speed", "speed", "rpm"},
        {"Power", "power", "W"},
        // Units are UTF-8 on every platform (the Windows build turns literal texts into Windows-1251).
        {"Temperature", "temperature",
         "\xC2\xB0"
         "C"}};
    std::vector<TNumericField> fields;
    for (const TKnown& k : known) {
        const int index = table.FieldIndex(k.field);
        if (index < 0) {
            if (fields.empty())
                throw TArchiveError(table.FileName(), "the schema has no field Time");
            continue;
        }
        TColumn column;
        column.name = k.name;
        column.field = k.field;
        column.unit = k.unit;
        if (keep)
            column.values.resize(static_cast<size_t>(table.RowCount()));
        data.columns.push_back(std::move(column));
        const TTextField& f = table.Schema().fields[static_cast<size_t>(index)];
        fields.push_back({index, f.offset, f.width});
    }
    return fields;
}

// What one thread finds in its rows [first, last): the faults in row order (a damaged row's problem is
// filled in afterwards), the event texts, and for each column the decimals of its first number.
struct TPart {
    int64_t first = 0;
    int64_t last = 0;
    std::vector<TRowFault> faults;
    std::vector<int64_t> damaged; // positions in faults
    std::map<int64_t, std::string> eventTexts;
    std::vector<int> decimals; // -1 while no row of the part had a number in the column
    std::exception_ptr error;
};

class TPass {
public:
    // The rows go into the columns when they are kept (sized to the row count), else each part's into
    // the reading thread's scratch block and on to `partRead`.
    TPass(const TDataTable& table, const std::vector<TNumericField>& fields, std::vector<TColumn>& columns,
          int eventField, const TTableSource::TPartRead& partRead)
        : table_(table), fields_(fields), columns_(columns), eventField_(eventField), partRead_(partRead) {}

    // Reads the part's rows; `progress` (if any) is called from this thread. `scratch` is the thread's
    // own block for the rows of a part that are not kept.
    void Read(TPart& part, const TTableSource::TProgress& progress, std::vector<double>& scratch) {
        try {
            part.decimals.assign(fields_.size(), -1);
            // Where each column's value of the part's first row goes.
            std::vector<double*> values;
            if (partRead_)
                scratch.resize(fields_.size() * static_cast<size_t>(PartRows));
            for (size_t i = 0; i < fields_.size(); ++i)
                values.push_back(partRead_ ? scratch.data() + i * static_cast<size_t>(PartRows)
                                           : columns_[i].values.data() + part.first);
            TDataTable::TCursor cursor(table_, part.first, 1);
            int64_t row = part.first;
            int64_t reported = part.first;
            for (int64_t expected = part.first; expected < part.last; ++expected) {
                bool intact = false;
                const char* at = cursor.Next(row, intact);
                // A file cut short ends the pass: the rows past its new end are damaged.
                if (!at)
                    row = expected;
                if (!at || !intact)
                    Damaged(part, row, values.data());
                else
                    Parse(part, at, row, values.data());
                if (row + 1 - reported >= ReportRows) {
                    Report(row + 1 - reported, progress);
                    reported = row + 1;
                }
            }
            Report(part.last - reported, progress);
            if (partRead_)
                partRead_(
                    {part.first, part.last, table_.RowCount(), &columns_, {values.begin(), values.end()}});
        } catch (...) {
            part.error = std::current_exception();
        }
    }

private:
    void Parse(TPart& part, const char* at, int64_t row, double* const* values) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            const TNumericField& f = fields_[i];
            double value = NotANumber;
            if (!TNumberFormat::ParseField({at + f.offset, static_cast<size_t>(f.width)}, value)) {
                part.faults.push_back({row, "field " + columns_[i].field + " is not a number: \"" +
                                                std::string(table_.FieldText(at, f.index)) + "\""});
            } else if (part.decimals[i] < 0) {
                part.decimals[i] = DecimalsOf(table_.FieldText(at, f.index));
            }
            values[i][row - part.first] = value;
        }
        if (eventField_ >= 0) {
            const TTextField& f = table_.Schema().fields[static_cast<size_t>(eventField_)];
            if (!TNumberFormat::AllBlank({at + f.offset, static_cast<size_t>(f.width)}))
                part.eventTexts.emplace(row, table_.FieldText(at, eventField_));
        }
    }

    void Damaged(TPart& part, int64_t row, double* const* values) {
        part.damaged.push_back(static_cast<int64_t>(part.faults.size()));
        part.faults.push_back({row, {}});
        for (size_t i = 0; i < fields_.size(); ++i)
            values[i][row - part.first] = NotANumber;
    }

    void Report(int64_t rows, const TTableSource::TProgress& progress) {
        const int64_t done = done_.fetch_add(rows) + rows;
        if (progress && done < table_.RowCount())
            progress(done, table_.RowCount());
    }

    const TDataTable& table_;
    const std::vector<TNumericField>& fields_;
    std::vector<TColumn>& columns_;
    const int eventField_;
    const TTableSource::TPartRead& partRead_;
    std::atomic<int64_t> done_{0};
};

// The parts of the pass, runs of consecutive rows.
std::vector<TPart> Parts(int64_t rows) {
    std::vector<TPart> parts(static_cast<size_t>(std::max<int64_t>((rows + PartRows - 1) / PartRows, 1)));
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].first = std::min(rows, static_cast<int64_t>(i) * PartRows);
        parts[i].last = std::min(rows, parts[i].first + PartRows);
    }
    return parts;
}

// The parts as the threads take them one after another, and the run of leading parts read so far.
class TParts {
public:
    explicit TParts(std::vector<TPart>& parts) : parts_(parts), finished_(parts.size(), false) {}

    // Reads parts until none is left (or the pass is stopped).
    void Work(TPass& pass, const TTableSource::TProgress& progress) {
        std::vector<double> scratch;
        for (size_t i; !stopped_ && (i = next_.fetch_add(1)) < parts_.size();) {
            pass.Read(parts_[i], progress, scratch);
            if (parts_[i].error)
                Stop(); // the pass fails: the parts left are not worth reading
            std::lock_guard<std::mutex> lock(lock_);
            finished_[i] = true;
            changed_.notify_one();
        }
    }

    // Hands on the leading rows read, a slab at a time, until every part is read; a part that failed ends
    // it (its error is raised once the threads have ended).
    void HandOn(const TChannelData& data, const TTableSource::TRowsRead& rowsRead,
                const TTableSource::TProgress& progress) {
        size_t leading = 0;
        int64_t handed = -1;
        std::unique_lock<std::mutex> lock(lock_);
        while (leading < parts_.size()) {
            changed_.wait(lock, [&] { return finished_[leading]; });
            while (leading < parts_.size() && finished_[leading])
                if (parts_[leading++].error) {
                    Stop();
                    return;
                }
            const int64_t rows = parts_[leading - 1].last;
            if (rows - handed < SlabRows && leading < parts_.size())
                continue;
            lock.unlock();
            if (progress && rows < data.rowCount)
                progress(rows, data.rowCount);
            rowsRead(data, rows);
            handed = rows;
            lock.lock();
        }
    }

    void Stop() { stopped_ = true; }

private:
    std::vector<TPart>& parts_;
    std::vector<bool> finished_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    std::mutex lock_;
    std::condition_variable changed_;
};

// The parts' findings in row order, as one pass over the rows would have found them.
void Merge(std::vector<TPart>& parts, const TTextTableReader& table, TChannelData& data) {
    for (size_t c = 0; c < data.columns.size(); ++c)
        for (const TPart& part : parts)
            if (part.decimals[c] >= 0) {
                data.columns[c].decimals = part.decimals[c];
                break;
            }
    for (TPart& part : parts) {
        for (int64_t at : part.damaged) {
            TRowFault& fault = part.faults[static_cast<size_t>(at)];
            fault.problem = table.DamagedRowProblem(fault.row);
        }
        data.faults.insert(data.faults.end(), std::make_move_iterator(part.faults.begin()),
                           std::make_move_iterator(part.faults.end()));
        data.eventTexts.merge(part.eventTexts);
    }
}

// Reads the rows into the columns (and hands them on with `rowsRead`), or with `partRead` part by part.
TChannelData ReadRows(const std::string& path, const std::string& baseName, const std::string& baseUnit,
                      const TTableSource::TProgress& progress, const TTableSource::TRowsRead& rowsRead,
                      const TTableSource::TPartRead& partRead) {
    using TProgress = TTableSource::TProgress;
    // The strict reader checks the table on opening (the first and the last row) and words the faults;
    // the rows themselves are read by the table's cursor, in parts side by side.
    const TTextTableReader table(path);
    TChannelData data;
    const std::vector<TNumericField> fields = NumericFields(table, baseName, baseUnit, !partRead, data);
    data.rowCount = table.RowCount();
    if (progress)
        progress(0, data.rowCount);
    std::vector<TPart> parts = Parts(data.rowCount);
    TPass pass(table.Table(), fields, data.columns, table.FieldIndex("Event"), partRead);
    TParts shared(parts);
    // With rows to hand on, the calling thread hands them on while the other threads read.
    const size_t threads =
        std::min<size_t>(ParallelThreads(), parts.size());
    std::vector<std::thread> helpers;
    for (size_t i = 0; i < (rowsRead ? std::max<size_t>(threads, 1) : threads - 1); ++i) {
        try {
            helpers.emplace_back([&] { shared.Work(pass, {}); });
        } catch (const std::system_error&) {
            break; // the threads there are read every part
        }
    }
    try {
        if (!rowsRead || helpers.empty())
            shared.Work(pass, rowsRead ? TProgress() : progress);
        if (rowsRead)
            shared.HandOn(data, rowsRead, progress);
    } catch (...) {
        shared.Stop();
        for (std::thread& thread : helpers)
            thread.join();
        throw;
    }
    for (std::thread& thread : helpers)
        thread.join();
    for (const TPart& part : parts)
        if (part.error)
            std::rethrow_exception(part.error);
    Merge(parts, table, data);
    if (progress)
        progress(data.rowCount, data.rowCount);
    return data;
}

} // namespace

TChannelData TTableSource::Read(const std::string& path, const std::string& baseName,
                                const std::string& baseUnit, const TProgress& progress,
                                const TRowsRead& rowsRead) {
    return ReadRows(path, baseName, baseUnit, progress, rowsRead, {});
}

TChannelData TTableSource::Scan(const std::string& path, const std::string& baseName,
                                const std::string& baseUnit, const TPartRead& partRead,
                                const TProgress& progress) {
    return ReadRows(path, baseName, baseUnit, progress, {}, partRead);
}
