// libFuzzer target: the dBASE reader on any bytes. It must raise TArchiveError or give values, never crash
// or read outside the bytes.
#include "Archiveerror.h"
#include "Dbfreader.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Builds a table straight from the input bytes and reads every field of at most 64 records as
// text, integer, double and date. A TArchiveError is an accepted outcome and is swallowed; any
// other exception leaves the function, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        TDbfReader table(std::string(reinterpret_cast<const char*>(data), size), "fuzz.dbf");
        table.FieldIndex("NumberExp");
        for (int record = 0; record < table.RecordCount() && record < 64; ++record) {
            table.IsDeleted(record);
            for (int field = 0; field < table.FieldCount(); ++field) {
                table.IsEmpty(record, field);
                table.AsText(record, field);
                for (int kind = 0; kind < 3; ++kind) {
                    // Each conversion has its own try, so a field refused as an integer is still
                    // read as a double and as a date.
                    try {
                        if (kind == 0)
                            table.AsInteger(record, field);
                        else if (kind == 1)
                            table.AsDouble(record, field);
                        else
                            table.AsDate(record, field);
                    } catch (const TArchiveError&) {
                    }
                }
            }
        }
    } catch (const TArchiveError&) {
    }
    return 0;
}
