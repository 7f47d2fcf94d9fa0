/*
 * Turns binary sample records into rows of a text table. The constructor opens the table with the
 * channel's schema and looks up the field positions once; WriteRecord then appends a row, fills
 * its fields through those positions and posts it. Numbers are formatted in a stack buffer with
 * the channel's decimal separator before they reach the table.
 */
#include "Tabledat.h"

#include "Archivelayout.h"
#include "Dschannel.h"
#include "Numberformat.h"

#include <cstring>

namespace {

double SampleValue(const unsigned char* sample, int offset) {
    double value;
    // The sample is a plain byte array, so a double at this offset need not be aligned; copying
    // its bytes avoids an invalid typed read.
    std::memcpy(&value, sample + offset, sizeof value);
    return value;
}

} // namespace

TTableDat::TTableDat(TDSChannel& channel, const std::string& path)
    : channel_(channel),
      table_(path, TArchiveLayout::DataTableSchema(channel.Slot(), channel.SpeedAndPower())) {
    const TTextSchema& schema = table_.Schema();
    time_ = schema.FieldIndex("Time");
    baseValue_ = schema.FieldIndex("BaseValue");
    speed_ = schema.FieldIndex("Speed");
    power_ = schema.FieldIndex("Power");
    temperature_ = schema.FieldIndex("Temperature");
    event_ = schema.FieldIndex("Event");
}

void TTableDat::SetNumber(int field, double value, int decimals) {
    char text[TNumberFormat::MaxText];
    int length = TNumberFormat::WriteFixed(value, decimals, channel_.DecimalSeparator(), text);
    table_.SetField(field, std::string_view(text, length));
}

void TTableDat::WriteRecord(const unsigned char* sample) {
    table_.Append();
    SetNumber(time_, SampleValue(sample, SampleRecord::Time), 4);
    const char* event = reinterpret_cast<const char*>(sample + SampleRecord::EventText);
    // The text may fill its field without a terminating zero, so the length search stops at
    // EventTextSize.
    table_.SetField(event_, std::string_view(event, strnlen(event, SampleRecord::EventTextSize)));
    SetNumber(baseValue_, SampleValue(sample, SampleRecord::BaseValue), channel_.BaseDecimals());
    // Without speed and power both fields are left unset and their indexes go unused.
    if (channel_.SpeedAndPower()) {
        const bool fine = channel_.PrecisionSwitch();
        SetNumber(speed_, SampleValue(sample, SampleRecord::Speed),
                  fine ? channel_.FineDecimals() : channel_.BaseDecimals());
        SetNumber(power_, SampleValue(sample, SampleRecord::Power), fine ? 1 : 0);
    }
    char text[TNumberFormat::MaxText];
    int length = TNumberFormat::WriteTemperature(SampleValue(sample, SampleRecord::Temperature),
                                                 channel_.DecimalSeparator(), text);
    table_.SetField(temperature_, std::string_view(text, length));
    table_.Post();
}

void TTableDat::Commit() {
    table_.Flush();
}

void TTableDat::Close() {
    table_.Close();
}
