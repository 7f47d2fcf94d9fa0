// The experiment record: the contents row that the user chose, as the main window and the channel
// windows read it. Texts are decoded from the archive's Windows-1251.
#pragma once

#include <QDate>
#include <QString>
#include <array>

struct TSensorEntry {
    QString IDDatch;  // sensor identifier, 6 hexadecimal digits
    QString TipDatch; // sensor type
    int KolGraf = 0;  // values per sample; 0 = slot not recorded
    int MaxTime = 0;
    int MaxBase = 0;
    int MaxSpeed = 0;
    int MaxPower = 0;
    int AverFactor = 0;
    QString NBaseVal; // unit of the base quantity
    float MaxDopustBase = 0;
};

struct TStroka {
    QDate DateStart;
    QString TimeStart;
    QString TimeStop;
    int KolDatch = 0;
    QString SkorostZap;
    std::array<TSensorEntry, 4> Sensors; // slot 1 first
    QString ImDirData;                   // relative to the archive root, as stored (backslashes)
    QString NumberExp;
    QString CommentExp;

    // The sensor of slot 1..4.
    const TSensorEntry& Sensor(int slot) const { return Sensors.at(static_cast<std::size_t>(slot - 1)); }
};
