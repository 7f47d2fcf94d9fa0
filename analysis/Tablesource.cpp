#include "Tablesource.h"

#include "Archiveerror.h"
#include "Numberformat.h"
#include "Texttablereader.h"

#include <limits>

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

int DecimalsOf(const std::string& text) {
    const size_t point = text.find_first_of(".,");
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// The numeric fields the table has, in their column order.
std::vector<int> NumericFields(const TTextTableReader& table, const std::string& baseName,
                               const std::string& baseUnit, TChannelData& data) {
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
    std::vector<int> fields;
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
        column.values.reserve(static_cast<size_t>(table.RowCount()));
        data.columns.push_back(std::move(column));
        fields.push_back(index);
    }
    return fields;
}

} // namespace

TChannelData TTableSource::Read(const std::string& path, const std::string& baseName,
                                const std::string& baseUnit, const TProgress& progress) {
    TTextTableReader table(path);
    TChannelData data;
    const std::vector<int> fields = NumericFields(table, baseName, baseUnit, data);
    const int eventField = table.FieldIndex("Event");
    std::vector<bool> decimalsKnown(fields.size(), false);
    std::vector<std::string> texts;
    data.rowCount = table.RowCount();
    for (int64_t row = 0; row < data.rowCount; ++row) {
        if (progress && row % (1 << 20) == 0)
            progress(row, data.rowCount);
        try {
            table.ReadRow(row, texts);
        } catch (const TArchiveError& error) {
            data.faults.push_back({row, error.Problem()});
            for (TColumn& column : data.columns)
                column.values.push_back(NotANumber);
            continue;
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string& text = texts[static_cast<size_t>(fields[i])];
            double value = NotANumber;
            if (!TNumberFormat::Parse(text, value)) {
                value = NotANumber;
                data.faults.push_back(
                    {row, "field " + data.columns[i].field + " is not a number: \"" + text + "\""});
            } else if (!decimalsKnown[i]) {
                data.columns[i].decimals = DecimalsOf(text);
                decimalsKnown[i] = true;
            }
            data.columns[i].values.push_back(value);
        }
        if (eventField >= 0 && !texts[static_cast<size_t>(eventField)].empty())
            data.eventTexts.emplace(row, texts[static_cast<size_t>(eventField)]);
    }
    if (progress)
        progress(data.rowCount, data.rowCount);
    return data;
}
