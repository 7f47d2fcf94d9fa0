// Start-up of the viewer: where the archive is, whether it can start at all, and the main window's
// layout in the settings store.
#pragma once

#include <QString>

class QWidget;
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

    // The main window's state, position, size and event-list width under the viewer's own key.
    static void LoadMainLayout(TSettingsStore& store, QWidget& window, QWidget& eventList,
                               const QString& caption);
    static void SaveMainLayout(TSettingsStore& store, QWidget& window, QWidget& eventList,
                               const QString& caption);
    // Sets the event list's width (the main window knows how: a splitter shares the width).
    static void SetEventListWidth(QWidget& eventList, int width);
};
