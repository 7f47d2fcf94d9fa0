// TTableDat: the data table of one recording channel, "DataChannel<slot>.txt" with its schema beside it.
//
// One row per sample: Time ("0.0000"), BaseValue (base format), Speed and Power (only on a channel with
// speed and power), Temperature (three significant digits, one decimal) and Event, all with the regional
// decimal separator of the channel's start.
#pragma once

#include "Texttablewriter.h"

#include <string>

class TTableDat {
public:
    // What the channel fixed at its start for the whole table.
    struct TSettings {
        int slot = 1;
        bool speedAndPower = false;
        char separator = '.';
        int baseDecimals = 0;
        int speedDecimals = 0; // the base or the fine decimals, by the precision switch
        int powerDecimals = 0;
    };

    // Creates the table with its fields when missing and opens it for appending. Raises TArchiveError.
    TTableDat(const TSettings& settings, const std::string& path);

    // Appends one row from a 57-byte sample record. Raises TArchiveError when rows cannot be written.
    void WriteRecord(const unsigned char* sample);
    // Hands the rows written so far to the file system.
    void Commit();
    // Writes what is left and closes the file. Raises TArchiveError.
    void Close();

private:
    void SetNumber(int field, double value, int decimals);

    const TSettings settings_;
    TTextTableWriter table_;
    int time_, baseValue_, speed_, power_, temperature_, event_;
};
