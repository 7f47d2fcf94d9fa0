/*
 * Reads a dBASE table of experiments from disk on demand, without holding it all in memory.
 * Construction runs in a fixed order: ReadHeader sets the schema, record count and sizes,
 * BindFields looks the fields up in that schema, and ScanDeletionMarks fills FRows, which maps
 * grid rows to record numbers. DisplayText and ReadRow then go through FRows and Block, which
 * loads and caches small groups of records. These reads are const but move the position of the one
 * open file and reorder the cache, so they must not run concurrently.
 */
#include "Contentstable.h"

#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Cp1251.h"

#include <QFile>
#include <QLocale>
#include <algorithm>
#include <string_view>

namespace {

struct TColumn {
    const char* Title;
    Qt::Alignment Alignment;
    int Width;
};

constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Centre = Qt::AlignCenter;

// The grid's columns in order: number, name, date, start, stop, sensor count, then identifier and type
// of sensors 1 to 4 (the missing blank in the fourth identifier's title is as designed).
const std::array<TColumn, TContentsTable::ColumnCount> Columns = {{
    {" № ", Left, 3},
    {"Имя эксп.", Left, 10},
    {"Дата эксп.", Centre, 0},
    {"Время начала", Centre, 8},
    {"Время конца", Centre, 0},
    {"Кол-во датчиков", Centre, 0},
    {"Идент. 1", Centre, 6},
    {"Тип датч. 1", Left, 0},
    {"Идент. 2", Centre, 6},
    {"Тип датч. 2", Left, 0},
    {"Идент. 3", Centre, 6},
    {"Тип датч. 3", Left, 0},
    {"Идент.4", Centre, 6},
    {"Тип датч. 4", Left, 0},
}};

// "dd/mm/yyyy", the "/" standing for the date separator of the user's regional settings (the first of
// ".", "/" and "-" in the short date format; "/" where the format has none of them).
QString RegionalDateFormat() {
    const QString shortFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    QChar separator = u'/';
    for (const QChar c : shortFormat) {
        if (c == u'.' || c == u'/' || c == u'-') {
            separator = c;
            break;
        }
    }
    // Only the separator follows the region, the order does not: a short format of "M/d/yy" gives
    // "dd/MM/yyyy". The month is in capitals because Qt reads "mm" as minutes.
    return QStringLiteral("dd") + separator + QStringLiteral("MM") + separator + QStringLiteral("yyyy");
}

// The field types that read back as the declared field types.
constexpr std::string_view IntegerTypes = "INF";
// A float field may also be stored as any of the integer types; "O" is accepted for floats alone.
constexpr std::string_view FloatTypes = "OINF";
constexpr std::string_view DateTypes = "D";
constexpr std::string_view TextTypes = "C";

// Records are loaded 64 at a time and 8 such blocks are kept, so at most 512 records are in
// memory.
constexpr int BlockRecords = 64;
constexpr std::size_t CachedBlocks = 8;
// Bytes the deletion scan reads at once, at most; it rounds down to whole records.
constexpr qint64 ScanChunk = 1 << 20;

QString TextOf(const TDbfReader& reader, int record, int field) {
    return QString::fromStdString(TCp1251::ToUtf8(reader.AsText(record, field)));
}

} // namespace

TContentsTable::TContentsTable(const std::string& path)
    : FPath(path), FFile(QString::fromStdString(path)), FDateFormat(RegionalDateFormat()) {
    if (!FFile.open(QIODevice::ReadOnly))
        Fail("cannot open the table: " + FFile.errorString().toStdString());
    ReadHeader();
    BindFields();
    ScanDeletionMarks();
}

void TContentsTable::Fail(const std::string& problem) const {
    throw TArchiveError(FPath, problem);
}

// The header with its record count set to `records`, so that the reader takes it with that many records.
std::string TContentsTable::HeaderFor(int records) const {
    std::string header = FHeader;
    // The count lies in bytes 4 to 7, lowest byte first: 300 is written as 2C 01 00 00. The header
    // must therefore have at least 8 bytes. The change is made to a copy, and FHeader stays as
    // read.
    for (int i = 0; i < 4; ++i)
        header[4 + static_cast<std::size_t>(i)] = static_cast<char>((records >> (8 * i)) & 0xFF);
    return header;
}

void TContentsTable::ReadHeader() {
    const QByteArray start = FFile.read(TDbfFormat::HeaderSize);
    // Twelve bytes reach just past the three numbers decoded below: record count (4 to 7), header
    // size (8 and 9) and record size (10 and 11).
    if (start.size() < 12)
        Fail("too short for a dBASE table header");
    const auto byte = [&start](int i) { return static_cast<unsigned char>(start[i]); };
    const int headerSize = byte(8) | (byte(9) << 8);
    // The first read covered only the fixed part; now that the full size is known, the header is
    // read again from the start with its field descriptors.
    FFile.seek(0);
    FHeader = FFile.read(headerSize).toStdString();
    // The reader checks the header and the field descriptors; given no records, it needs nothing else.
    const uint32_t count =
        byte(4) | (byte(5) << 8) | (byte(6) << 16) | (static_cast<uint32_t>(byte(7)) << 24);
    // HeaderFor writes up to byte 7, so a shorter header goes to the reader unchanged.
    FSchema = std::make_unique<TDbfReader>(FHeader.size() >= 8 ? HeaderFor(0) : FHeader, FPath);
    // Record numbers are int throughout, so a larger count could not be addressed.
    if (count > 0x7FFFFFFF)
        Fail("record count " + std::to_string(count) + " out of range");
    FRecordCount = static_cast<int>(count);
    FRecordSize = byte(10) | (byte(11) << 8);
    // Computed in 64 bits, since count times size can exceed an int. With a header of 1000 bytes,
    // 2000 records of 500 bytes need 1001000. A longer file is accepted; only a shorter one fails.
    const qint64 needed = headerSize + static_cast<qint64>(FRecordCount) * FRecordSize;
    if (needed > FFile.size())
        Fail("truncated: " + std::to_string(FRecordCount) + " records need " + std::to_string(needed) +
             " bytes, the file has " + std::to_string(FFile.size()));
}

// One pass over the records in large chunks, keeping the numbers of the records not marked deleted.
void TContentsTable::ScanDeletionMarks() {
    FRows.reserve(static_cast<std::size_t>(FRecordCount));
    // Whole records only, so that no record straddles two reads: at 1000 bytes a record, a chunk
    // holds 1048 of them. The inner max keeps a record size of 0 from dividing by zero.
    const qint64 perChunk = std::max<qint64>(1, ScanChunk / std::max(FRecordSize, 1));
    QByteArray chunk;
    for (int first = 0; first < FRecordCount; first += static_cast<int>(perChunk)) {
        const int count = static_cast<int>(std::min<qint64>(perChunk, FRecordCount - first));
        FFile.seek(static_cast<qint64>(FHeader.size()) + static_cast<qint64>(first) * FRecordSize);
        chunk = FFile.read(static_cast<qint64>(count) * FRecordSize);
        if (chunk.size() < static_cast<qint64>(count) * FRecordSize)
            Fail("cannot read the table");
        for (int i = 0; i < count; ++i) {
            // The first byte of a dBASE record is its deletion flag. If record 1 of records 0 to 2
            // is deleted, FRows becomes {0, 2}, and grid row 1 shows record 2.
            if (chunk[static_cast<qsizetype>(i) * FRecordSize] != '*')
                FRows.push_back(first + i);
        }
    }
}

// Returns a reader over the block that holds the record, and in `local` the record's number inside
// that block. The reference lasts only until the block drops out of the cache, so callers should
// not keep it.
const TDbfReader& TContentsTable::Block(int record, int& local) const {
    // Blocks start at multiples of 64: record 130 lies in the block from 128, as local record 2.
    const int first = record - record % BlockRecords;
    local = record - first;
    for (auto it = FBlocks.begin(); it != FBlocks.end(); ++it) {
        if (it->First == first) {
            // The list runs from the latest used block to the oldest. Splicing moves the node
            // itself, so the reader is neither copied nor rebuilt.
            FBlocks.splice(FBlocks.begin(), FBlocks, it);
            return *FBlocks.front().Reader;
        }
    }
    // The last block may be short: of 130 records, the block from 128 holds 2.
    const int count = std::min(BlockRecords, FRecordCount - first);
    FFile.seek(static_cast<qint64>(FHeader.size()) + static_cast<qint64>(first) * FRecordSize);
    const QByteArray bytes = FFile.read(static_cast<qint64>(count) * FRecordSize);
    if (bytes.size() < static_cast<qint64>(count) * FRecordSize)
        Fail("cannot read records " + std::to_string(first + 1) + " to " + std::to_string(first + count));
    // The header, patched to this block's count, and the raw records together form a complete
    // small table, which the reader takes like any other.
    std::string table = HeaderFor(count);
    table.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    FBlocks.push_front({first, std::make_unique<TDbfReader>(std::move(table), FPath)});
    // The block at the back is the one unused for longest.
    if (FBlocks.size() > CachedBlocks)
        FBlocks.pop_back();
    return *FBlocks.front().Reader;
}

void TContentsTable::BindFields() {
    // Gives a field's index after checking its type, so that a table with an unsuitable layout
    // fails on opening and not later, while cells are read.
    const auto bind = [this](std::string_view name, std::string_view types) {
        const int field = FSchema->RequireField(name);
        if (types.find(FSchema->Field(field).type) == std::string_view::npos)
            Fail("field " + std::string(name) + " has the wrong type");
        return field;
    };
    FNumberExp = bind("NumberExp", IntegerTypes);
    FCommentExp = bind("CommentExp", TextTypes);
    FDateStart = bind("DateStart", DateTypes);
    FTimeStart = bind("TimeStart", TextTypes);
    FTimeStop = bind("TimeStop", TextTypes);
    FKolDatch = bind("KolDatch", IntegerTypes);
    std::array<int, TArchiveLayout::SlotCount> idDatch{};
    std::array<int, TArchiveLayout::SlotCount> tipDatch{};
    // Every slot's fields are looked up and type-checked, but for most of them only slot 1's index
    // is kept.
    for (int slot = 1; slot <= TArchiveLayout::SlotCount; ++slot) {
        const auto field = [slot](const char* stem) { return TArchiveLayout::SlotField(stem, slot); };
        idDatch[slot - 1] = bind(field("IDDatch"), TextTypes);
        tipDatch[slot - 1] = bind(field("TipDatch"), TextTypes);
        const int kolGraf = bind(field("KolGraf"), IntegerTypes);
        const int maxTime = bind(field("MaxTime"), IntegerTypes);
        const int maxBase = bind(field("MaxBase"), IntegerTypes);
        const int maxSpeed = bind(field("MaxSpeed"), IntegerTypes);
        const int maxPower = bind(field("MaxPower"), IntegerTypes);
        const int averFactor = bind(field("AverFactor"), IntegerTypes);
        const int nBaseVal = bind(field("NBaseVal"), TextTypes);
        const int maxDopustBase = bind(field("MaxDopustBase"), FloatTypes);
        if (slot == 1) {
            FIdDatch = idDatch[0];
            FTipDatch = tipDatch[0];
            FKolGraf = kolGraf;
            FMaxTime = maxTime;
            FMaxBase = maxBase;
            FMaxSpeed = maxSpeed;
            FMaxPower = maxPower;
            FAverFactor = averFactor;
            FNBaseVal = nBaseVal;
            FMaxDopustBase = maxDopustBase;
        }
    }
    FImDirData = bind("ImDirData", TextTypes);
    FSkorostZap = bind("SkorostZap", TextTypes);
    // Same order as Columns, since DisplayText looks up the field by the grid's column number; a
    // column added or moved in one must change in the other.
    FColumnFields = {FNumberExp,  FCommentExp, FDateStart,  FTimeStart, FTimeStop,   FKolDatch,  idDatch[0],
                     tipDatch[0], idDatch[1],  tipDatch[1], idDatch[2], tipDatch[2], idDatch[3], tipDatch[3]};
}

QString TContentsTable::ColumnTitle(int column) {
    // at() throws on a column out of range, here and in the two methods below.
    return QString::fromUtf8(Columns.at(static_cast<std::size_t>(column)).Title);
}

Qt::Alignment TContentsTable::ColumnAlignment(int column) {
    return Columns.at(static_cast<std::size_t>(column)).Alignment;
}

int TContentsTable::ColumnWidth(int column) {
    return Columns.at(static_cast<std::size_t>(column)).Width;
}

QString TContentsTable::DisplayText(int row, int column) const {
    int record = 0;
    const TDbfReader& reader = Block(FRows.at(static_cast<std::size_t>(row)), record);
    const int field = FColumnFields.at(static_cast<std::size_t>(column));
    // Tested before any conversion, so an empty number or date shows as a blank cell, not as 0 or
    // an error.
    if (reader.IsEmpty(record, field))
        return QString();
    if (field == FNumberExp || field == FKolDatch)
        return QString::number(reader.AsInteger(record, field));
    if (field == FDateStart) {
        const TDbfDate date = reader.AsDate(record, field);
        // A date that is filled in but invalid is an error here, whereas ReadRow turns it into a
        // null QDate. The message counts records from 1, hence the + 1.
        if (!date.Valid())
            Fail("field DateStart of record " + std::to_string(FRows.at(static_cast<std::size_t>(row)) + 1) +
                 " is not a date");
        return QDate(date.year, date.month, date.day).toString(FDateFormat);
    }
    return TextOf(reader, record, field);
}

// Collects a whole record in one structure. A single Block call serves all the fields, as they
// belong to one record.
TStroka TContentsTable::ReadRow(int row) const {
    int record = 0;
    const TDbfReader& reader = Block(FRows.at(static_cast<std::size_t>(row)), record);
    TStroka stroka;
    stroka.NumberExp = QString::number(reader.AsInteger(record, FNumberExp));
    stroka.CommentExp = TextOf(reader, record, FCommentExp);
    const TDbfDate date = reader.AsDate(record, FDateStart);
    stroka.DateStart = date.Valid() ? QDate(date.year, date.month, date.day) : QDate();
    stroka.TimeStart = TextOf(reader, record, FTimeStart);
    stroka.TimeStop = TextOf(reader, record, FTimeStop);
    stroka.KolDatch = reader.AsInteger(record, FKolDatch);
    for (int slot = 1; slot <= TArchiveLayout::SlotCount; ++slot) {
        // The distance from slot 1's field to the same field of this slot: 0 for slot 1, twice
        // SlotFieldCount for slot 3. This relies on the slots following one another in the table
        // with the same fields in the same order.
        const int shift = TArchiveLayout::SlotFieldCount * (slot - 1);
        TSensorEntry& s = stroka.Sensors[static_cast<std::size_t>(slot - 1)];
        s.IDDatch = TextOf(reader, record, FIdDatch + shift);
        s.TipDatch = TextOf(reader, record, FTipDatch + shift);
        s.KolGraf = reader.AsInteger(record, FKolGraf + shift);
        s.MaxTime = reader.AsInteger(record, FMaxTime + shift);
        s.MaxBase = reader.AsInteger(record, FMaxBase + shift);
        s.MaxSpeed = reader.AsInteger(record, FMaxSpeed + shift);
        s.MaxPower = reader.AsInteger(record, FMaxPower + shift);
        s.AverFactor = reader.AsInteger(record, FAverFactor + shift);
        s.NBaseVal = TextOf(reader, record, FNBaseVal + shift);
        s.MaxDopustBase = static_cast<float>(reader.AsDouble(record, FMaxDopustBase + shift));
    }
    stroka.ImDirData = TextOf(reader, record, FImDirData);
    stroka.SkorostZap = TextOf(reader, record, FSkorostZap);
    return stroka;
}
