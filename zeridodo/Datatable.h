// A channel's data table read in place: the fixed-width rows of "DataChannel<n>.txt" described by the
// schema beside it. Nothing of the table is kept in memory; row k is read at k x (row width + 2), and a
// pass over every step-th row walks the file forward through mapped blocks.
#pragma once

#include "Mappedfile.h"
#include "Textschema.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

class TDataTable {
public:
    // Opens the table and its schema. TArchiveError naming the file when either is missing or
    // unreadable, or when the first row does not end where the schema says (the schema does not match).
    explicit TDataTable(const QString& dataPath);

    const QString& Path() const { return FPath; }
    const TTextSchema& Schema() const { return FSchema; }
    int64_t RowCount() const { return FRowCount; }
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(const char* name) const { return FSchema.FieldIndex(name); }

    // Reads row `row` into `bytes` (the row without its line end). False when the row cannot be read or
    // does not end with CR LF (a damaged row; `bytes` then holds what stands there).
    bool ReadRow(int64_t row, std::string& bytes);

    // One field of a row read by ReadRow or a cursor, trailing blanks removed, as stored (Windows-1251).
    std::string_view FieldText(const char* row, int field) const;
    // The field as a number written with "," or "."; false if it is not one.
    bool FieldValue(const char* row, int field, double& value) const;

    // Walks the rows first, first + step, ... forward through blocks of the file mapped one at a time.
    class TCursor {
    public:
        TCursor(TDataTable& table, int64_t first, int64_t step);
        // The next row, or nullptr after the last. `intact` is false for a damaged row.
        const char* Next(int64_t& row, bool& intact);

    private:
        bool Fill();
        TDataTable& FTable;
        TMappedFile FFile;
        int64_t FStep;
        int64_t FNext;
        const char* FBlock = nullptr;
        int64_t FBlockFirstRow = 0; // row at the start of the block
        int64_t FBlockRows = 0;
    };

private:
    int Stride() const { return FRowWidth + 2; }

    QString FPath;
    TTextSchema FSchema;
    QFile FFile;
    int FRowWidth = 0;
    int64_t FRowCount = 0;
};
