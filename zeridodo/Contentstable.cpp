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
    return QStringLiteral("dd") + separator + QStringLiteral("MM") + separator + QStringLiteral("yyyy");
}

// The field types that read back as the declared field types.
constexpr std::string_view IntegerTypes = "INF";
constexpr std::string_view FloatTypes = "OINF";
constexpr std::string_view DateTypes = "D";
constexpr std::string_view TextTypes = "C";

constexpr int BlockRecords = 64;
constexpr std::size_t CachedBlocks = 8;
constexpr qint64 ScanChunk = 1 << 20;

QString TextOf(const TDbfReader& reader, int record, int field) {
    return QString::fromStdString(TCp1251::ToUtf8(reader.AsText(record, field)));
}

} // namespace

TContentsTable::TContentsTable(const std::string& path)
    : path_(path), file_(QString::fromStdString(path)), dateFormat_(RegionalDateFormat()) {
    if (!file_.open(QIODevice::ReadOnly))
        Fail("cannot open the table: " + file_.errorString().toStdString());
    ReadHeader();
    BindFields();
    ScanDeletionMarks();
}

void TContentsTable::Fail(const std::string& problem) const {
    throw TArchiveError(path_, problem);
}

// The header with its record count set to `records`, so that the reader takes it with that many records.
std::string TContentsTable::HeaderFor(int records) const {
    std::string header = header_;
    for (int i = 0; i < 4; ++i)
        header[4 + static_cast<std::size_t>(i)] = static_cast<char>((records >> (8 * i)) & 0xFF);
    return header;
}

void TContentsTable::ReadHeader() {
    const QByteArray start = file_.read(TDbfFormat::HeaderSize);
    if (start.size() < 12)
        Fail("too short for a dBASE table header");
    const auto byte = [&start](int i) { return static_cast<unsigned char>(start[i]); };
    const int headerSize = byte(8) | (byte(9) << 8);
    file_.seek(0);
    header_ = file_.read(headerSize).toStdString();
    // The reader checks the header and the field descriptors; given no records, it needs nothing else.
    const uint32_t count =
        byte(4) | (byte(5) << 8) | (byte(6) << 16) | (static_cast<uint32_t>(byte(7)) << 24);
    schema_ = std::make_unique<TDbfReader>(header_.size() >= 8 ? HeaderFor(0) : header_, path_);
    if (count > 0x7FFFFFFF)
        Fail("record count " + std::to_string(count) + " out of range");
    recordCount_ = static_cast<int>(count);
    recordSize_ = byte(10) | (byte(11) << 8);
    const qint64 needed = headerSize + static_cast<qint64>(recordCount_) * recordSize_;
    if (needed > file_.size())
        Fail("truncated: " + std::to_string(recordCount_) + " records need " + std::to_string(needed) +
             " bytes, the file has " + std::to_string(file_.size()));
}

// One pass over the records in large chunks, keeping the numbers of the records not marked deleted.
void TContentsTable::ScanDeletionMarks() {
    rows_.reserve(static_cast<std::size_t>(recordCount_));
    const qint64 perChunk = std::max<qint64>(1, ScanChunk / std::max(recordSize_, 1));
    QByteArray chunk;
    for (int first = 0; first < recordCount_; first += static_cast<int>(perChunk)) {
        const int count = static_cast<int>(std::min<qint64>(perChunk, recordCount_ - first));
        file_.seek(static_cast<qint64>(header_.size()) + static_cast<qint64>(first) * recordSize_);
        chunk = file_.read(static_cast<qint64>(count) * recordSize_);
        if (chunk.size() < static_cast<qint64>(count) * recordSize_)
            Fail("cannot read the table");
        for (int i = 0; i < count; ++i) {
            if (chunk[static_cast<qsizetype>(i) * recordSize_] != '*')
                rows_.push_back(first + i);
        }
    }
}

const TDbfReader& TContentsTable::Block(int record, int& local) const {
    const int first = record - record % BlockRecords;
    local = record - first;
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        if (it->First == first) {
            blocks_.splice(blocks_.begin(), blocks_, it);
            return *blocks_.front().Reader;
        }
    }
    const int count = std::min(BlockRecords, recordCount_ - first);
    file_.seek(static_cast<qint64>(header_.size()) + static_cast<qint64>(first) * recordSize_);
    const QByteArray bytes = file_.read(static_cast<qint64>(count) * recordSize_);
    if (bytes.size() < static_cast<qint64>(count) * recordSize_)
        Fail("cannot read records " + std::to_string(first + 1) + " to " + std::to_string(first + count));
    std::string table = HeaderFor(count);
    table.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    blocks_.push_front({first, std::make_unique<TDbfReader>(std::move(table), path_)});
    if (blocks_.size() > CachedBlocks)
        blocks_.pop_back();
    return *blocks_.front().Reader;
}

void TContentsTable::BindFields() {
    const auto bind = [this](std::string_view name, std::string_view types) {
        const int field = schema_->RequireField(name);
        if (types.find(schema_->Field(field).type) == std::string_view::npos)
            Fail("field " + std::string(name) + " has the wrong type");
        return field;
    };
    numberExp_ = bind("NumberExp", IntegerTypes);
    commentExp_ = bind("CommentExp", TextTypes);
    dateStart_ = bind("DateStart", DateTypes);
    timeStart_ = bind("TimeStart", TextTypes);
    timeStop_ = bind("TimeStop", TextTypes);
    kolDatch_ = bind("KolDatch", IntegerTypes);
    std::array<int, TArchiveLayout::SlotCount> idDatch{};
    std::array<int, TArchiveLayout::SlotCount> tipDatch{};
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
            idDatch_ = idDatch[0];
            tipDatch_ = tipDatch[0];
            kolGraf_ = kolGraf;
            maxTime_ = maxTime;
            maxBase_ = maxBase;
            maxSpeed_ = maxSpeed;
            maxPower_ = maxPower;
            averFactor_ = averFactor;
            nBaseVal_ = nBaseVal;
            maxDopustBase_ = maxDopustBase;
        }
    }
    imDirData_ = bind("ImDirData", TextTypes);
    skorostZap_ = bind("SkorostZap", TextTypes);
    columnFields_ = {numberExp_,  commentExp_, dateStart_,  timeStart_, timeStop_,   kolDatch_,  idDatch[0],
                     tipDatch[0], idDatch[1],  tipDatch[1], idDatch[2], tipDatch[2], idDatch[3], tipDatch[3]};
}

QString TContentsTable::ColumnTitle(int column) {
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
    const TDbfReader& reader = Block(rows_.at(static_cast<std::size_t>(row)), record);
    const int field = columnFields_.at(static_cast<std::size_t>(column));
    if (reader.IsEmpty(record, field))
        return QString();
    if (field == numberExp_ || field == kolDatch_)
        return QString::number(reader.AsInteger(record, field));
    if (field == dateStart_) {
        const TDbfDate date = reader.AsDate(record, field);
        if (!date.Valid())
            Fail("field DateStart of record " + std::to_string(rows_.at(static_cast<std::size_t>(row)) + 1) +
                 " is not a date");
        return QDate(date.year, date.month, date.day).toString(dateFormat_);
    }
    return TextOf(reader, record, field);
}

TStroka TContentsTable::ReadRow(int row) const {
    int record = 0;
    const TDbfReader& reader = Block(rows_.at(static_cast<std::size_t>(row)), record);
    TStroka stroka;
    stroka.NumberExp = QString::number(reader.AsInteger(record, numberExp_));
    stroka.CommentExp = TextOf(reader, record, commentExp_);
    const TDbfDate date = reader.AsDate(record, dateStart_);
    stroka.DateStart = date.Valid() ? QDate(date.year, date.month, date.day) : QDate();
    stroka.TimeStart = TextOf(reader, record, timeStart_);
    stroka.TimeStop = TextOf(reader, record, timeStop_);
    stroka.KolDatch = reader.AsInteger(record, kolDatch_);
    for (int slot = 1; slot <= TArchiveLayout::SlotCount; ++slot) {
        const int shift = TArchiveLayout::SlotFieldCount * (slot - 1);
        TSensorEntry& s = stroka.Sensors[static_cast<std::size_t>(slot - 1)];
        s.IDDatch = TextOf(reader, record, idDatch_ + shift);
        s.TipDatch = TextOf(reader, record, tipDatch_ + shift);
        s.KolGraf = reader.AsInteger(record, kolGraf_ + shift);
        s.MaxTime = reader.AsInteger(record, maxTime_ + shift);
        s.MaxBase = reader.AsInteger(record, maxBase_ + shift);
        s.MaxSpeed = reader.AsInteger(record, maxSpeed_ + shift);
        s.MaxPower = reader.AsInteger(record, maxPower_ + shift);
        s.AverFactor = reader.AsInteger(record, averFactor_ + shift);
        s.NBaseVal = TextOf(reader, record, nBaseVal_ + shift);
        s.MaxDopustBase = static_cast<float>(reader.AsDouble(record, maxDopustBase_ + shift));
    }
    stroka.ImDirData = TextOf(reader, record, imDirData_);
    stroka.SkorostZap = TextOf(reader, record, skorostZap_);
    return stroka;
}
