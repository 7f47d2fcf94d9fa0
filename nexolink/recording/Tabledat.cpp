/*
 * Turns packed samples into text rows, one Append-to-Post pass per sample. The constructor looks
 * up the column positions once, and WriteRecord fills fields by them, with the separator and
 * decimals fixed at construction. The disk writer thread calls Commit when no further block is
 * waiting.
 */
#include "Tabledat.h"

#include "Archivelayout.h"
#include "Dschannel.h" // the sample record's layout
#include "Numberformat.h"

#include <cstring>

namespace {

double SampleValue(const unsigned char* sample, int offset) {
    double value;
    // Copied bytewise because samples are packed: the second one in a block starts 57 bytes after
    // the first, so its doubles cannot all be aligned.
    std::memcpy(&value, sample + offset, sizeof value);
    return value;
}

} // namespace

TTableDat::TTableDat(const TSettings& settings, const std::string& path)
    : settings_(settings),
      table_(path, TArchiveLayout::DataTableSchema(settings.slot, settings.speedAndPower)) {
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
    int length = TNumberFormat::WriteFixed(value, decimals, settings_.separator, text);
    table_.SetField(field, std::string_view(text, length));
}

void TTableDat::WriteRecord(const unsigned char* sample) {
    table_.Append();
    SetNumber(time_, SampleValue(sample, SampleRecord::Time), 4);
    const char* event = reinterpret_cast<const char*>(sample + SampleRecord::EventText);
    // A text filling all 16 bytes has no terminator; the bound stops at byte 57, where the next
    // sample begins.
    table_.SetField(event_, std::string_view(event, strnlen(event, SampleRecord::EventTextSize)));
    SetNumber(baseValue_, SampleValue(sample, SampleRecord::BaseValue), settings_.baseDecimals);
    // The same flag shaped the schema in the constructor, so speed_ and power_ are used only when
    // it is set.
    if (settings_.speedAndPower) {
        SetNumber(speed_, SampleValue(sample, SampleRecord::Speed), settings_.speedDecimals);
        SetNumber(power_, SampleValue(sample, SampleRecord::Power), settings_.powerDecimals);
    }
    char text[TNumberFormat::MaxText];
    int length = TNumberFormat::WriteTemperature(SampleValue(sample, SampleRecord::Temperature),
                                                 settings_.separator, text);
    table_.SetField(temperature_, std::string_view(text, length));
    table_.Post();
}

void TTableDat::Commit() {
    table_.Flush();
}

void TTableDat::Close() {
    table_.Close();
}
