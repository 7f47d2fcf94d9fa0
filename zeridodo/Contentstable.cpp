#include "Contentstable.h"

#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Cp1251.h"

#include <QLocale>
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

// "dd/mm/yyyy", the "/" standing for the date separator of the user's regional settings.
QString RegionalDateFormat() {
    const QString shortFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    QChar separator = u'/';
    for (const QChar c : shortFormat) {
        if (!c.isLetter()) {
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

} // namespace

TContentsTable::TContentsTable(const std::string& path) : reader_(path), dateFormat_(RegionalDateFormat()) {
    BindFields();
    rows_.reserve(static_cast<std::size_t>(reader_.RecordCount()));
    for (int record = 0; record < reader_.RecordCount(); ++record) {
        if (!reader_.IsDeleted(record))
            rows_.push_back(record);
    }
}

void TContentsTable::BindFields() {
    const auto bind = [this](std::string_view name, std::string_view types) {
        const int field = reader_.RequireField(name);
        if (types.find(reader_.Field(field).type) == std::string_view::npos)
            throw TArchiveError(reader_.FileName(), "field " + std::string(name) + " has the wrong type");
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

QString TContentsTable::Text(int record, int field) const {
    return QString::fromStdString(TCp1251::ToUtf8(reader_.AsText(record, field)));
}

QString TContentsTable::DisplayText(int row, int column) const {
    const int record = rows_.at(static_cast<std::size_t>(row));
    const int field = columnFields_.at(static_cast<std::size_t>(column));
    if (reader_.IsEmpty(record, field))
        return QString();
    if (field == numberExp_ || field == kolDatch_)
        return QString::number(reader_.AsInteger(record, field));
    if (field == dateStart_) {
        const TDbfDate date = reader_.AsDate(record, field);
        return QDate(date.year, date.month, date.day).toString(dateFormat_);
    }
    return Text(record, field);
}

TStroka TContentsTable::ReadRow(int row) const {
    const int record = rows_.at(static_cast<std::size_t>(row));
    TStroka stroka;
    stroka.NumberExp = QString::number(reader_.AsInteger(record, numberExp_));
    stroka.CommentExp = Text(record, commentExp_);
    const TDbfDate date = reader_.AsDate(record, dateStart_);
    stroka.DateStart = date.Valid() ? QDate(date.year, date.month, date.day) : QDate();
    stroka.TimeStart = Text(record, timeStart_);
    stroka.TimeStop = Text(record, timeStop_);
    stroka.KolDatch = reader_.AsInteger(record, kolDatch_);
    for (int slot = 1; slot <= TArchiveLayout::SlotCount; ++slot) {
        const int shift = TArchiveLayout::SlotFieldCount * (slot - 1);
        TSensorEntry& s = stroka.Sensors[static_cast<std::size_t>(slot - 1)];
        s.IDDatch = Text(record, idDatch_ + shift);
        s.TipDatch = Text(record, tipDatch_ + shift);
        s.KolGraf = reader_.AsInteger(record, kolGraf_ + shift);
        s.MaxTime = reader_.AsInteger(record, maxTime_ + shift);
        s.MaxBase = reader_.AsInteger(record, maxBase_ + shift);
        s.MaxSpeed = reader_.AsInteger(record, maxSpeed_ + shift);
        s.MaxPower = reader_.AsInteger(record, maxPower_ + shift);
        s.AverFactor = reader_.AsInteger(record, averFactor_ + shift);
        s.NBaseVal = Text(record, nBaseVal_ + shift);
        s.MaxDopustBase = static_cast<float>(reader_.AsDouble(record, maxDopustBase_ + shift));
    }
    stroka.ImDirData = Text(record, imDirData_);
    stroka.SkorostZap = Text(record, skorostZap_);
    return stroka;
}
