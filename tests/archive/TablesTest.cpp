// The two table formats: the dBASE contents table and the fixed-width data table, written and read back,
// and damaged files reported as errors that name the file.
#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Dbfreader.h"
#include "Dbfwriter.h"
#include "Scratchfolder.h"
#include "Textschema.h"
#include "Texttablereader.h"
#include "Texttablewriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// One fixed date for every write, so that the header bytes are the same on each run: the layout
// test expects 126, 12, 18 for it.
const TDbfDate Today{2026, 12, 18};

// One field of each kind the tests need. In a record they follow the one-byte deletion mark: the
// integer at byte 1, the text at 5, the date at 17, the double at 25, 33 bytes in all. The tests
// use these indexes and offsets as plain numbers, so a change of order or length here has to be
// carried into them.
std::vector<TDbfField> SmallFields() {
    return {TDbfFormat::Integer("NumberExp"), TDbfFormat::Character("CommentExp", 12),
            TDbfFormat::Date("DateStart"), TDbfFormat::Floating("MaxDopustBase1")};
}

// A table of two records: (1, "first", 2012-01-05, 0.5) and (-7, a text longer than its field, no date,
// -2.25).
std::string WriteSmallTable(const TScratchFolder& folder) {
    const std::string path = folder.File("Contents.dbf");
    // Create only lays down a table without records; the writer then opens it by its path and adds
    // to it.
    TDbfWriter::Create(path, SmallFields(), Today);
    TDbfWriter writer(path);
    writer.Append();
    writer.SetInteger(0, 1);
    writer.SetText(1, "first");
    writer.SetDate(2, {2012, 1, 5});
    writer.SetDouble(3, 0.5);
    writer.Post(Today);
    // The date is left unset in this record on purpose: WrittenRecordsReadBack expects a date that
    // is not valid from it.
    writer.Append();
    writer.SetInteger(0, -7);
    writer.SetText(1, "longer than twelve");
    writer.SetDouble(3, -2.25);
    writer.Post(Today);
    // Closed before the path is handed out, since the callers read the file at once, some of them
    // as raw bytes.
    writer.Close();
    return path;
}

TEST(DbfTable, WrittenRecordsReadBack) {
    TScratchFolder folder;
    TDbfReader table(WriteSmallTable(folder));
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.LastUpdate(), Today);
    ASSERT_EQ(table.FieldCount(), 4);
    // Names are matched without regard to case. An unknown name gives -1 here, while RequireField
    // below throws for it.
    EXPECT_EQ(table.FieldIndex("maxdopustbase1"), 3);
    EXPECT_EQ(table.FieldIndex("Missing"), -1);
    EXPECT_EQ(table.AsInteger(0, 0), 1);
    EXPECT_EQ(table.AsText(0, 1), "first");
    EXPECT_EQ(table.AsDate(0, 2), (TDbfDate{2012, 1, 5}));
    EXPECT_DOUBLE_EQ(table.AsDouble(0, 3), 0.5);
    EXPECT_EQ(table.AsInteger(1, 0), -7);
    EXPECT_EQ(table.AsText(1, 1), "longer than"); // cut to 12, trailing blank dropped
    EXPECT_FALSE(table.AsDate(1, 2).Valid());
    EXPECT_DOUBLE_EQ(table.AsDouble(1, 3), -2.25);
    EXPECT_FALSE(table.IsDeleted(1));
    // Two records have the indexes 0 and 1, so 2 is the first one past the end. The next line asks
    // for a date from an integer field: the type is checked, not converted.
    EXPECT_THROW(table.AsInteger(2, 0), TArchiveError);
    EXPECT_THROW(table.AsDate(0, 0), TArchiveError);
    EXPECT_THROW(table.RequireField("Missing"), TArchiveError);
}

TEST(DbfTable, LevelSevenLayoutByteForByte) {
    TScratchFolder folder;
    const std::string bytes = TScratchFolder::Read(WriteSmallTable(folder));
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header is 68 fixed bytes, 48 for each of the four field descriptors and one terminator:
    // 261. A record is the deletion mark and the field lengths: 33. With two records and the end
    // mark the file has 261 + 66 + 1 = 328 bytes.
    const int headerSize = 68 + 48 * 4 + 1, recordSize = 1 + 4 + 12 + 8 + 8;
    ASSERT_EQ(bytes.size(), static_cast<size_t>(headerSize + 2 * recordSize + 1));
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[1], 126); // 2026 - 1900
    EXPECT_EQ(b[2], 12);
    EXPECT_EQ(b[3], 18);
    // The counts and sizes of the header are stored low byte first, unlike the numbers inside the
    // records, which are stored high byte first.
    EXPECT_EQ(b[4] | b[5] << 8 | b[6] << 16 | b[7] << 24, 2);
    EXPECT_EQ(b[8] | b[9] << 8, headerSize);
    EXPECT_EQ(b[10] | b[11] << 8, recordSize);
    EXPECT_EQ(std::string(bytes.data() + 68, 9), "NumberExp");
    // A descriptor holds the name in its first 32 bytes, then the type letter and the length.
    EXPECT_EQ(b[68 + 32], 'I');
    EXPECT_EQ(b[68 + 33], 4);
    EXPECT_EQ(b[headerSize - 1], 0x0D);
    const unsigned char* record = b + headerSize;
    // A blank marks a record that is in use, not deleted.
    EXPECT_EQ(record[0], ' ');
    // Integers have their sign bit flipped: 1 is 00 00 00 01 and is stored as 80 00 00 01.
    // Negative numbers so sort before positive ones when the bytes are compared as unsigned.
    const unsigned char one[4] = {0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(record + 1, one, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 17), 8), "20120105");
    // 0.5 is 3F E0 00 .. with the sign bit set; -2.25 (C0 02 00 ..) has every bit inverted.
    const unsigned char half[8] = {0xBF, 0xE0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(record + 25, half, 8), 0);
    const unsigned char minus[8] = {0x3F, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The same field of the second record, one record size further on. Its first byte 3F is below
    // the BF of 0.5, so the stored bytes keep the order of the values.
    EXPECT_EQ(std::memcmp(record + recordSize + 25, minus, 8), 0);
    EXPECT_EQ(b[bytes.size() - 1], 0x1A);
}

TEST(DbfTable, AppendingKeepsEarlierRecords) {
    TScratchFolder folder;
    const std::string path = WriteSmallTable(folder);
    {
        // Opened on a table that already has records, without Create, which would start a new one.
        // The block ends the writer before the reader opens the file.
        TDbfWriter writer(path);
        EXPECT_EQ(writer.RecordCount(), 2);
        writer.Append();
        writer.SetInteger(writer.FieldIndex("numberexp"), 3);
        // The refused call must leave the pending record usable: it is posted next and still has
        // to read back as 3.
        EXPECT_THROW(writer.SetText(0, "not a text field"), TArchiveError);
        writer.Post(Today);
    }
    TDbfReader table(path);
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.AsInteger(0, 0), 1);
    EXPECT_EQ(table.AsText(0, 1), "first");
    EXPECT_EQ(table.AsInteger(2, 0), 3);
    // Fields that were not set before Post read as an empty text and as 0.0, without an error.
    EXPECT_EQ(table.AsText(2, 1), "");
    EXPECT_DOUBLE_EQ(table.AsDouble(2, 3), 0.0);
}

TEST(DbfTable, TheContentsLayoutHasItsFortyEightFields) {
    // The layout is six leading fields, four groups of ten at 6, 16, 26 and 36, and two closing
    // fields at 46 and 47.
    std::vector<TDbfField> fields = TArchiveLayout::ContentsFields();
    ASSERT_EQ(fields.size(), 48u);
    EXPECT_EQ(fields[0].name, "NumberExp");
    EXPECT_EQ(fields[6].name, "IDDatch1");
    EXPECT_EQ(fields[15].name, "MaxDopustBase1");
    EXPECT_EQ(fields[15].type, 'O');
    EXPECT_EQ(fields[36].name, "IDDatch4");
    EXPECT_EQ(fields[45].name, "MaxDopustBase4");
    EXPECT_EQ(fields[46].name, "ImDirData");
    EXPECT_EQ(fields[46].length, 250);
    EXPECT_EQ(fields[47].name, "SkorostZap");
    // Every name in a group ends with the number of its group. For slot 4 and i = 9 the index is 6
    // + 30 + 9 = 45, the last field before the closing two.
    for (int slot = 1; slot <= 4; ++slot)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(fields[6 + 10 * (slot - 1) + i].name.back(), '0' + slot);
}

// Each damage of a good table, and the error it must give.
TEST(DbfTable, DamagedTablesAreErrorsNamingTheFile) {
    TScratchFolder folder;
    const std::string good = TScratchFolder::Read(WriteSmallTable(folder));
    const int headerSize = 68 + 48 * 4 + 1;
    // The edits aim at the header offsets checked in LevelSevenLayoutByteForByte. Setting byte 4
    // to 9 claims nine records where two exist. Setting byte 7 to 7F claims 2130706434, which
    // times 33 does not fit in 32 bits, so the size check has to be made in a wider type. Setting
    // byte 9 to 7F makes the header 32517 bytes long in a file of 328.
    struct {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"header cut", [](std::string& b) { b.resize(40); }},
        {"last record cut", [](std::string& b) { b.resize(b.size() - 10); }},
        {"count beyond the records", [](std::string& b) { b[4] = 9; }},
        {"huge count", [](std::string& b) { b[7] = '\x7F'; }},
        {"header size past the file", [](std::string& b) { b[9] = '\x7F'; }},
        {"header size too small", [](std::string& b) { b[8] = 10, b[9] = 0; }},
        {"record size wrong", [](std::string& b) { b[10] = static_cast<char>(b[10] + 1); }},
        {"not level 7", [](std::string& b) { b[0] = 0x03; }},
        {"unknown field type", [](std::string& b) { b[68 + 32] = 'X'; }},
        {"integer of the wrong length", [](std::string& b) { b[68 + 33] = 5; }},
        {"no terminator", [=](std::string& b) { b[headerSize - 1] = 'A'; }},
        {"nameless field", [](std::string& b) { b[68] = 0; }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that an error comes from this damage and not from an
        // earlier one.
        std::string bytes = good;
        c.damage(bytes);
        try {
            // The reader works on bytes in memory here; the name is given only for its errors. The
            // constructor itself must refuse the table, as no record is read afterwards.
            TDbfReader table(bytes, "Damaged.dbf");
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const TArchiveError& error) {
            EXPECT_EQ(error.File(), "Damaged.dbf") << c.what;
        }
    }
    EXPECT_THROW(TDbfReader(folder.File("missing.dbf")), TArchiveError);
}

TEST(DbfTable, AnEmptyNumberIsAnError) {
    TScratchFolder folder;
    std::string bytes = TScratchFolder::Read(WriteSmallTable(folder));
    // A stored 0 would be 80 00 00 00 because of the flipped sign bit, so four zero bytes are free
    // to mean "no value". Decoded as a number they would give -2147483648.
    std::memset(bytes.data() + 68 + 48 * 4 + 1 + 1, 0, 4); // first record's NumberExp
    TDbfReader table(bytes, "Contents.dbf");
    EXPECT_TRUE(table.IsEmpty(0, 0));
    EXPECT_THROW(table.AsInteger(0, 0), TArchiveError);
    EXPECT_THROW(table.AsDouble(0, 0), TArchiveError);
}

// Numbers written as text, as other dBASE writers store them in N and F fields.
TEST(DbfTable, NumbersAsTextAreRead) {
    TScratchFolder folder;
    const std::string path = folder.File("Other.dbf");
    TDbfWriter::Create(path, {TDbfField{"Amount", 'N', 10, 2}}, Today);
    {
        TDbfWriter writer(path);
        // The records are only placeholders of the right size; their text is put in below, in the
        // raw bytes.
        for (int i = 0; i < 4; ++i) {
            writer.Append();
            writer.Post(Today);
        }
    }
    std::string bytes = TScratchFolder::Read(path);
    // The first value comes after the header of 68 + 48 + 1 = 117 bytes and the deletion mark.
    // Records are 11 bytes apart, and each text has exactly 10 characters, so that replacing it
    // moves nothing.
    const size_t first = 68 + 48 + 1 + 1;
    const char* values[] = {"     12.50", "        42", "          ", "      x1.0"};
    for (int i = 0; i < 4; ++i)
        bytes.replace(first + 11 * i, 10, values[i]);
    TDbfReader table(bytes, "Other.dbf");
    EXPECT_DOUBLE_EQ(table.AsDouble(0, 0), 12.5);
    EXPECT_THROW(table.AsInteger(0, 0), TArchiveError); // not integral
    EXPECT_EQ(table.AsInteger(1, 0), 42);
    // A field of blanks counts as empty, and reading it as a number is an error, not 0.
    EXPECT_TRUE(table.IsEmpty(2, 0));
    EXPECT_THROW(table.AsDouble(2, 0), TArchiveError);
    EXPECT_THROW(table.AsDouble(3, 0), TArchiveError);
    // As text the field keeps its leading blanks; only trailing ones are dropped.
    EXPECT_EQ(table.AsText(0, 0), "     12.50");
}

TEST(TextSchema, WrittenAndParsed) {
    TTextSchema schema = TArchiveLayout::DataTableSchema(1, true);
    // The last number of a line is the field's offset, the sum of the widths before it: 30 for
    // Power, 30 + 20 = 50 for Temperature, 50 + 6 = 56 for Event. The row ends at 56 + 16 = 72.
    EXPECT_EQ(schema.Text(), "[DATACHANNEL1]\r\nFiletype=Fixed\r\nCharSet=ascii\r\n"
                             "Field1=Time,Char,10,00,00\r\nField2=BaseValue,Char,10,00,10\r\n"
                             "Field3=Speed,Char,10,00,20\r\nField4=Power,Char,20,00,30\r\n"
                             "Field5=Temperature,Char,6,00,50\r\nField6=Event,Char,16,00,56\r\n");
    EXPECT_EQ(schema.RowWidth(), 72);
    EXPECT_EQ(TArchiveLayout::DataTableSchema(2, false).RowWidth(), 42);

    // Parsing is looser than writing: case, blanks around the parts and bare line feeds do not
    // matter, and the fields are ordered by their number, not by their line. The row width is 4 +
    // 3 = 7.
    TTextSchema parsed =
        TTextSchema::Parse("[datachannel1]\n filetype = FIXED \nfield2 = B , char , 3 , 0 , 4\n"
                           "FIELD1=A,Char,4,00,00\n",
                           "x.sch");
    ASSERT_EQ(parsed.fields.size(), 2u);
    EXPECT_EQ(parsed.fields[0].name, "A");
    EXPECT_EQ(parsed.fields[1].offset, 4);
    EXPECT_EQ(parsed.FieldIndex("b"), 1);
    EXPECT_EQ(parsed.RowWidth(), 7);
}

TEST(TextSchema, BadSchemasAreErrorsNamingTheFile) {
    // In the overlap case A covers columns 0 to 3 and B starts at 2. The file type has no default:
    // leaving it out is as wrong as naming another one.
    const char* cases[] = {
        "",                                                                            // no fields
        "[T]\r\nFiletype=Varying\r\nField1=A,Char,4,00,00\r\n",                        // not fixed-width
        "[T]\r\nField1=A,Char,4,00,00\r\n",                                            // no file type
        "[T]\r\nFiletype=Fixed\r\nField2=A,Char,4,00,00\r\n",                          // numbering gap
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,4\r\n",                                // parts missing
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,0,00,00\r\n",                          // zero width
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,-4,00,00\r\n",                         // negative width
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,99999999,00,00\r\n",                   // wider than any row
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,4,00,00\r\nField2=B,Char,4,00,02\r\n", // overlap
        "[T]\r\nFiletype=Fixed\r\nField1=A,Char,4,00,00\r\nField1=B,Char,4,00,04\r\n", // twice
        "[T\r\nFiletype=Fixed\r\nField1=A,Char,4,00,00\r\n",                           // section unclosed
        "[T]\r\nFiletype=Fixed\r\nwhat\r\nField1=A,Char,4,00,00\r\n",                  // no "="
    };
    for (const char* text : cases) {
        try {
            TTextSchema::Parse(text, "DataChannel1.sch");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const TArchiveError& error) {
            EXPECT_EQ(error.File(), "DataChannel1.sch");
        }
    }
}

TEST(TextTable, RowsWrittenAreReadBackDirectly) {
    TScratchFolder folder;
    const std::string path = folder.File("DataChannel2.txt");
    const TTextSchema schema = TArchiveLayout::DataTableSchema(2, false);
    const int rows = 1000;
    {
        // The writer also puts the schema file beside the table, which is checked after Close.
        TTextTableWriter writer(path, schema);
        for (int k = 0; k < rows; ++k) {
            writer.Append();
            writer.SetField(0, std::to_string(k));
            writer.SetField(1, "12345678901234"); // cut to its 10 characters
            // Field 2 is never set and must come out as blanks. Only row 500 has an event, so a
            // row read from the wrong place would show.
            writer.SetField(3, k == 500 ? "3-Pause" : "");
            writer.Post();
        }
        writer.Close();
    }
    EXPECT_EQ(TScratchFolder::Read(TArchiveNames::SchemaPath(path)), schema.Text());
    const std::string data = TScratchFolder::Read(path);
    // A row is 42 characters and a line end of two, 44 bytes, with nothing before the first row or
    // after the last.
    ASSERT_EQ(data.size(), static_cast<size_t>(rows * 44));
    EXPECT_EQ(data.substr(0, 44), "0         1234567890                      \r\n");

    // Only the table's path is given; the reader finds the schema from it.
    TTextTableReader table(path);
    EXPECT_EQ(table.RowCount(), rows);
    EXPECT_EQ(table.FieldIndex("event"), 3);
    // Rows are asked for out of order, backwards too, so the reader may not depend on the row it
    // read last. Row k starts at byte 44 * k, row 257 at 11308.
    for (int k : {999, 0, 500, 257, 256, 1})
        EXPECT_EQ(table.Field(k, 0), std::to_string(k));
    EXPECT_EQ(table.Row(500), (std::vector<std::string>{"500", "1234567890", "", "3-Pause"}));
    EXPECT_THROW(table.Field(rows, 0), TArchiveError);
    EXPECT_THROW(table.Field(-1, 0), TArchiveError);
    EXPECT_THROW(table.Field(0, 4), TArchiveError);

    // Appending to an existing table keeps its rows.
    {
        TTextTableWriter writer(path, schema);
        writer.Append();
        writer.SetField(0, "last");
        writer.Post();
    }
    // A new reader is opened to see the added row. The check of row 999 shows that the append went
    // after the old rows and not over them.
    TTextTableReader longer(path);
    EXPECT_EQ(longer.RowCount(), rows + 1);
    EXPECT_EQ(longer.Field(rows, 0), "last");
    EXPECT_EQ(longer.Field(rows - 1, 0), std::to_string(rows - 1));
}

TEST(TextTable, APartialLastRowIsNotCounted) {
    const std::string schema = TArchiveLayout::DataTableSchema(1, false).Text();
    std::string row(42, ' ');
    row += "\r\n";
    // Two rows of 44 bytes and 17 bytes of a third: 105 / 44 gives 2, and the rest is passed over
    // without an error. A row of blanks still yields all its four fields.
    TTextTableReader table(schema, row + row + row.substr(0, 17), "DataChannel1.txt");
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.Row(1).size(), 4u);
}

TEST(TextTable, RowsThatDoNotMatchTheSchemaAreErrorsNamingTheFile) {
    const std::string schema = TArchiveLayout::DataTableSchema(1, false).Text();
    const std::string row = std::string(42, ' ') + "\r\n";
    // Rows of 43 characters put a blank and a carriage return where bytes 42 and 43 should be the
    // line end. The second case is exactly three rows long, so its size alone gives nothing away.
    struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"rows of another width", std::string(43, ' ') + "\r\n" + std::string(43, ' ') + "\r\n"},
        {"no line ends", std::string(44 * 3, 'x')},
        {"a damaged row in the middle", row + std::string(44, 'y') + row},
    };
    for (const auto& c : cases) {
        try {
            TTextTableReader table(schema, c.data, "DataChannel1.txt");
            // Opening may succeed when the first row is good, as in the third case, so every row
            // is read to bring the error out.
            for (int64_t k = 0; k < table.RowCount(); ++k)
                table.Row(k);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const TArchiveError& error) {
            EXPECT_EQ(error.File(), "DataChannel1.txt") << c.what;
        }
    }
    TScratchFolder folder;
    EXPECT_THROW(TTextTableReader(folder.File("missing.txt")), TArchiveError);
    // A good table without its schema file, so the error has to name the schema's path and not the
    // table's.
    TScratchFolder::Write(folder.File("alone.txt"), row);
    try {
        TTextTableReader table(folder.File("alone.txt"));
        ADD_FAILURE();
    } catch (const TArchiveError& error) {
        EXPECT_EQ(error.File(), folder.File("alone.sch")); // the schema is what is missing
    }
}

} // namespace
