// Start-up of the viewer: where the archive is and whether the viewer can start at all.
#pragma once

#include <QString>

class TSettingsStore;

class TStartup {
public:
    bool StartupOk = true;
    QString SourcePath;   // the suite's root folder
    QString ArchiveDir;   // the folder holding Contents.dbf and the experiment folders
    QString ContentsPath; // ArchiveDir joined with "Contents.dbf"

    // Reads the archive settings, derives ContentsPath and checks that the contents table exists.
    // Problems are reported in boxes captioned `caption`; StartupOk is cleared when the viewer cannot run.
    void Run(TSettingsStore& store, const QString& programDir, const QString& caption);

    void ReadArchiveSettings(TSettingsStore& store, const QString& programDir, const QString& caption);
    void CheckArchiveDir(const QString& caption);
    // The program's folder with a trailing separator, or its parent when the folder is named SYSTEM.
    static QString DefaultSourcePath(const QString& programDir);
    // folder + separator + name; the separator only when folder does not already end with one.
    static QString JoinPath(const QString& folder, const QString& name);
};
