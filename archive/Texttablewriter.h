// Writes a fixed-width text table: the schema "<name>.sch" and the rows of "<name>.txt" (Texttablereader.h).
//
// Rows are built in place (every field left-aligned, blank-padded and cut to its width, CR LF after the row)
// and gathered in a buffer; Flush hands the gathered rows to the file system. Only whole rows are buffered,
// so after a failure the file ends with the rows written before it (and at most one partial row, which
// readers do not count). Every failure raises TArchiveError naming the file.
#pragma once

#include "Textschema.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TTextTableWriter {
public:
    // Writes the schema and creates the data file when it does not exist yet (an existing table is
    // appended to, its schema kept), then opens the data file for appending.
    TTextTableWriter(const std::string& dataPath, const TTextSchema& schema);
    // Flushes and closes without raising.
    ~TTextTableWriter();
    TTextTableWriter(const TTextTableWriter&) = delete;
    TTextTableWriter& operator=(const TTextTableWriter&) = delete;

    const TTextSchema& Schema() const { return schema_; }

    // Starts a new row, all blanks.
    void Append();
    // Sets a field of the new row.
    void SetField(int field, std::string_view text);
    // Adds the new row to the buffer; flushes by itself when the buffer is full.
    void Post();
    // Writes the buffered rows to the file.
    void Flush();
    // Flushes and closes; TArchiveError if the last rows cannot be written.
    void Close();

private:
    [[noreturn]] void Fail(const std::string& problem) const;

    std::string path_;
    TTextSchema schema_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    size_t used_ = 0;
    size_t rowBytes_ = 0; // with CR LF
    char* row_ = nullptr; // the row being built, inside buffer_
};
