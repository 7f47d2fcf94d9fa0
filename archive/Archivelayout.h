// The fields of the archive's two tables, shared by the writer and the readers.
#pragma once

#include "Dbfformat.h"
#include "Textschema.h"

#include <string>
#include <vector>

class TArchiveLayout {
public:
    static constexpr int SlotCount = 4;
    // The ten fields of one slot in the contents table, in order; slot k's start at the position of the
    // slot-1 field plus 10 x (k - 1).
    static constexpr int SlotFieldCount = 10;
    // The widths of the contents table's text fields.
    static constexpr int CommentWidth = 255;
    static constexpr int ImDirDataWidth = 250;
    static constexpr int SkorostZapWidth = 5;

    // The 48 fields of "Contents.dbf": NumberExp, CommentExp, DateStart, TimeStart, TimeStop, KolDatch,
    // IDDatch1 .. MaxDopustBase1, ... IDDatch4 .. MaxDopustBase4, ImDirData, SkorostZap.
    static std::vector<TDbfField> ContentsFields();
    // A slot field's name: the stem followed by the slot digit ("IDDatch" and 3 give "IDDatch3").
    static std::string SlotField(const char* stem, int slot);

    // The data table of a channel: Time 10, BaseValue 10, [Speed 10, Power 20,] Temperature 6, Event 16.
    static TTextSchema DataTableSchema(int slot, bool speedAndPower);
};
