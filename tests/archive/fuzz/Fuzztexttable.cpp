// libFuzzer target: the text table reader on any schema and rows. The input is the schema text, a NUL, then
// the data file's bytes.
#include "Archiveerror.h"
#include "Texttablereader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string schema = input.substr(0, split);
    const std::string rows = split == std::string::npos ? std::string() : input.substr(split + 1);
    try {
        TTextTableReader table(schema, rows, "fuzz.txt");
        std::vector<std::string> fields;
        for (int64_t row = 0; row < table.RowCount() && row < 4096; ++row) {
            try {
                table.ReadRow(row, fields);
            } catch (const TArchiveError&) {
            }
        }
        table.FieldIndex("BaseValue");
    } catch (const TArchiveError&) {
    }
    return 0;
}
