/*
 * Builds the field lists of the archive's two tables, so that code calling these functions agrees
 * on names, order and widths. ContentsFields puts the experiment's own fields first, then one
 * block per slot, then two closing text fields, and takes the numbered names from SlotField.
 * DataTableSchema lists one channel's columns and leaves the schema itself to TTextSchema.
 */
#include "Archivelayout.h"

std::string TArchiveLayout::SlotField(const char* stem, int slot) {
    return stem + std::to_string(slot);
}

std::vector<TDbfField> TArchiveLayout::ContentsFields() {
    std::vector<TDbfField> fields = {
        TDbfFormat::Integer("NumberExp"),     TDbfFormat::Character("CommentExp", CommentWidth),
        TDbfFormat::Date("DateStart"),        TDbfFormat::Character("TimeStart", 8),
        TDbfFormat::Character("TimeStop", 8), TDbfFormat::Integer("KolDatch"),
    };
    // Each turn adds SlotFieldCount fields, 6 + 4 x 10 + 2 = 48 in all; slot 3 starts at index 6 +
    // 10 x 2 = 26, counted from 0.
    for (int slot = 1; slot <= SlotCount; ++slot) {
        fields.push_back(TDbfFormat::Character(SlotField("IDDatch", slot), 6));
        fields.push_back(TDbfFormat::Character(SlotField("TipDatch", slot), 10));
        for (const char* stem : {"KolGraf", "MaxTime", "MaxBase", "MaxSpeed", "MaxPower", "AverFactor"})
            fields.push_back(TDbfFormat::Integer(SlotField(stem, slot)));
        fields.push_back(TDbfFormat::Character(SlotField("NBaseVal", slot), 5));
        fields.push_back(TDbfFormat::Floating(SlotField("MaxDopustBase", slot)));
    }
    fields.push_back(TDbfFormat::Character("ImDirData", ImDirDataWidth));
    fields.push_back(TDbfFormat::Character("SkorostZap", SkorostZapWidth));
    return fields;
}

TTextSchema TArchiveLayout::DataTableSchema(int slot, bool speedAndPower) {
    std::vector<std::pair<std::string, int>> fields = {{"Time", 10}, {"BaseValue", 10}};
    // The optional pair goes in the middle: Temperature is fifth with it and third without.
    if (speedAndPower) {
        fields.push_back({"Speed", 10});
        fields.push_back({"Power", 20});
    }
    fields.push_back({"Temperature", 6});
    fields.push_back({"Event", 16});
    return TTextSchema::ForFields("DATACHANNEL" + std::to_string(slot), fields);
}
