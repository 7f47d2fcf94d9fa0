// TTableDat: the data table of one recording channel, "DataChannel<slot>.txt" with its schema beside it.
//
// One row per sample: Time ("0.0000"), BaseValue (base format), Speed and Power (only on a channel with
// speed and power), Temperature (three significant digits, one decimal) and Event, all with the regional
// decimal separator of the channel's start.
#pragma once

#include "Texttablewriter.h"

#include <string>

class TDSChannel;

class TTableDat {
public:
    // Creates the table with its fields when missing and opens it for appending. Raises TArchiveError.
    TTableDat(TDSChannel& channel, const std::string& path);

    // Appends one row from a 57-byte sample record. Raises TArchiveError when rows cannot be written.
    void WriteRecord(const unsigned char* sample);
    // Hands the rows written so far to the file system.
    void Commit();
    // Writes what is left and closes the file. Raises TArchiveError.
    void Close();

private:
    void SetNumber(int field, double value, int decimals);

    TDSChannel& channel_;
    TTextTableWriter table_;
    int time_, baseValue_, speed_, power_, temperature_, event_;
};
