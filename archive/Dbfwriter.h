// Creates a dBASE level 7 table (see Dbfformat.h) and appends records to it.
//
// Appending writes the new record (and the end-of-file mark) first and only then the new record count and
// update date, so a crash never leaves a count beyond the records. Every failure of the file system raises
// TArchiveError naming the file.
#pragma once

#include "Dbfformat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TDbfReader;

class TDbfWriter {
public:
    // The bytes of an empty table with these fields, dated `today`. TArchiveError (naming path) for fields
    // that a dBASE table cannot hold.
    static std::string EmptyTable(const std::string& path, const std::vector<TDbfField>& fields,
                                  const TDbfDate& today);
    // Creates (or replaces) an empty table with these fields, dated `today`, in place.
    static void Create(const std::string& path, const std::vector<TDbfField>& fields, const TDbfDate& today);

    // Opens an existing table for appending; its structure is taken from its header.
    explicit TDbfWriter(const std::string& path);
    // Appends through a file the caller opened for update ("r+b") and read as `table`, for example under a
    // lock; the writer owns the file from here on and closes it.
    TDbfWriter(const std::string& path, std::FILE* file, const TDbfReader& table);
    ~TDbfWriter();
    TDbfWriter(const TDbfWriter&) = delete;
    TDbfWriter& operator=(const TDbfWriter&) = delete;

    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const;
    int RecordCount() const { return recordCount_; }

    // Starts a new record with every field empty (texts blank, numbers 0, dates blank).
    void Append();
    // Set a field of the new record; a field of another type or outside the table raises TArchiveError.
    // Texts are Windows-1251 bytes, cut to the field's width.
    void SetInteger(int field, int32_t value);
    void SetDouble(int field, double value);
    void SetDate(int field, const TDbfDate& date);
    void SetText(int field, std::string_view text);
    // Writes the new record at the end of the table, then the record count and the update date.
    void Post(const TDbfDate& today);
    // Closes the file; the destructor does it too, without raising.
    void Close();

private:
    void TakeStructure(const TDbfReader& table);
    unsigned char* FieldBytes(int field, char type);
    [[noreturn]] void Fail(const std::string& problem) const;

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<TDbfField> fields_;
    std::vector<int> offsets_;
    std::vector<unsigned char> record_;
    int recordCount_ = 0;
    int headerSize_ = 0;
    int recordSize_ = 0;
};
