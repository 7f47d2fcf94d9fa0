// A channel's data table read in place: the fixed-width rows of "<name>.txt" described by the schema
// "<name>.sch" beside it (Textschema.h). Nothing of the table is kept in memory; row k lies at
// k x (row width + 2), each row ending with CR LF, and a pass over every step-th row walks the file forward
// in large blocks. A fragment shorter than a row at the end (a write cut short) is not a row.
//
// The file may be cut short by another program while it is read: the rows past its new end are then
// damaged (ReadRow) or end the pass (TCursor); the process goes on.
#pragma once

#include "Textschema.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMappedFile;

class TDataTable {
public:
    // Opens the table at dataPath (UTF-8) and reads its schema. TArchiveError naming the file when either
    // is missing or unreadable, or when the rows do not end where the schema says (the schema does not
    // match), which shows at the first line end even when the file holds less than one row.
    explicit TDataTable(const std::string& dataPath);
    // A table held in memory; `name` stands for the file in error messages.
    TDataTable(std::string_view schemaText, std::string data, const std::string& name);
    ~TDataTable();
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    const std::string& Path() const { return FPath; }
    const TTextSchema& Schema() const { return FSchema; }
    int RowWidth() const { return FRowWidth; }
    int64_t RowCount() const { return FRowCount; }
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const { return FSchema.FieldIndex(name); }

    // Reads row `row` into `bytes` (the row without its line end). False when the row cannot be read or
    // does not end with CR LF (a damaged row; `bytes` then holds what stands there, or blanks).
    bool ReadRow(int64_t row, std::string& bytes);

    // One field of a row read by ReadRow or a cursor, trailing blanks removed, as stored (Windows-1251).
    std::string_view FieldText(const char* row, int field) const;
    // The field as a number written with "," or "."; false if it is not one.
    bool FieldValue(const char* row, int field, double& value) const;

    // Walks the rows first, first + step, ... forward through blocks of the file read one at a time.
    class TCursor {
    public:
        // The rows from `first` on, before `end` (the table's end when negative).
        TCursor(const TDataTable& table, int64_t first, int64_t step, int64_t end = -1);
        ~TCursor();
        TCursor(const TCursor&) = delete;
        TCursor& operator=(const TCursor&) = delete;
        // The next row, or nullptr after the last. `intact` is false for a damaged row.
        const char* Next(int64_t& row, bool& intact);

    private:
        bool Fill();
        bool FileCut(int64_t row);

        const TDataTable& FTable;
        std::unique_ptr<TMappedFile> FFile; // none for a table in memory
        std::vector<char> FBuffer;          // the block read
        int64_t FStride;
        int64_t FStep;
        int64_t FNext;
        int64_t FEnd;
        const char* FBlock = nullptr;
        int64_t FBlockFirstRow = 0; // row at the start of the block
        int64_t FBlockRows = 0;
    };

private:
    int64_t Stride() const { return int64_t(FRowWidth) + 2; }
    void CountRows(int64_t size);
    void CheckLineEnd(const char* bytes, int64_t length) const;
    const char* View(TMappedFile* file, int64_t offset, int64_t length, int64_t& got) const;

    std::string FPath;
    TTextSchema FSchema;
    std::string FMemory;                   // the rows of a table held in memory
    std::unique_ptr<TMappedFile> FRowFile; // the rows the grid asks for, one block at a time
    int64_t FRowBlockFirst = -1;
    int64_t FRowBlockRows = 0;
    const char* FRowBlock = nullptr;
    int FRowWidth = 0;
    int64_t FRowCount = 0;
};
