// The viewer's resource strings: every text that the viewer fills in at run time, by identifier.
// "%s" and "%d" are filled in order by FormatUres; "\r\n" is a line break.
#pragma once

#include <QString>
#include <QStringList>

enum class TUresId {
    CantOpenRegistry,
    ArchiveDirNotExist,
    ExperimentFileNotFound,
    ErrorOpeningExperimentFile,
    OpenFile,
    EventList,
    Torque,
    Force,
    Masse,
    DataFileNotFound,
    ErrorOpeningDataFile,
    EventFileNotFound,
    ReadEventList,
    DynavelID,
    Time,
    Torque1,
    Speed1,
    Power,
    Event,
    Chart1Title,
    Speed,
    // The viewer's own texts for errors that the window definitions do not name.
    NotAnInteger,
    ErrorReadingExperimentFile,
    // The chart's cursors, their read-out and the chart's context menu.
    CursorTime,
    CursorValue,
    CursorNoValue,
    CursorDeltaTime,
    CursorDeltaValue,
    CursorDeltaNoValue,
    SecondCursorAtCursor,
    SecondCursorHere,
    RemoveSecondCursor,
    UndoZoom,
};

QString LoadUres(TUresId id);
// The resource text with each "%s" or "%d" replaced by the next argument ("%%" is a percent sign).
QString FormatUres(TUresId id, const QStringList& args);
