/*
 * Reads the suite's root and the archive folder from the settings store, then checks that the
 * folder and its Contents.dbf exist. Run drives it all: ReadArchiveSettings must fill ArchiveDir
 * before ContentsPath is joined from it. A failed check shows a box and clears StartupOk, which
 * nothing here sets back to true.
 */
#include "Startup.h"

#include "Msgbox.h"
#include "Settingsstore.h"
#include "Ures.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const std::string DynavelKey = "Software\\Arventa\\Dynavel";
const std::string GlobalKey = "Software\\Arventa\\Dynavel\\Config\\Global";

bool EndsWithSeparator(const QString& path) {
    return path.endsWith(QDir::separator()) || path.endsWith(u'/');
}

} // namespace

void TStartup::Run(TSettingsStore& store, const QString& programDir, const QString& caption) {
    ReadArchiveSettings(store, programDir, caption);
    ContentsPath = JoinPath(ArchiveDir, QStringLiteral("Contents.dbf"));
    if (!QFileInfo(ContentsPath).isFile()) {
        TMsgBox::Show(nullptr, TMsgIcon::Error, caption,
                      FormatUres(TUresId::ExperimentFileNotFound, {ContentsPath}));
        StartupOk = false;
    }
}

void TStartup::ReadArchiveSettings(TSettingsStore& store, const QString& programDir, const QString& caption) {
    if (store.KeyExists(DynavelKey) && store.OpenKeyReadOnly(DynavelKey)) {
        // The default applies only when this key opens without the value; if the key is absent,
        // SourcePath keeps what it held.
        if (store.ValueExists("SourcePath"))
            SourcePath = QString::fromStdString(store.ReadString("SourcePath"));
        else
            SourcePath = DefaultSourcePath(programDir);
        store.CloseKey();
    }
    if (!store.KeyExists(GlobalKey))
        return;
    if (!store.OpenKeyReadOnly(GlobalKey)) {
        TMsgBox::Show(nullptr, TMsgIcon::Warning, caption, LoadUres(TUresId::CantOpenRegistry));
        return;
    }
    if (store.ValueExists("ARXDIR"))
        ArchiveDir = QString::fromStdString(store.ReadString("ARXDIR"));
    CheckArchiveDir(caption);
    store.CloseKey();
}

void TStartup::CheckArchiveDir(const QString& caption) {
    if (ArchiveDir.isEmpty()) {
        const QString archive = QStringLiteral("ARCHIVE");
        // JoinPath on an empty folder would give a path from the drive's root, so without a
        // SourcePath the bare relative name is used.
        ArchiveDir = SourcePath.isEmpty() ? archive : JoinPath(SourcePath, archive);
    }
    if (!QFileInfo(ArchiveDir).isDir()) {
        TMsgBox::Show(nullptr, TMsgIcon::Warning, caption,
                      FormatUres(TUresId::ArchiveDirNotExist, {ArchiveDir}));
        StartupOk = false;
    }
}

QString TStartup::DefaultSourcePath(const QString& programDir) {
    QString folder = QDir::toNativeSeparators(programDir);
    while (folder.size() > 1 && EndsWithSeparator(folder))
        folder.chop(1);
    const qsizetype cut = std::max(folder.lastIndexOf(QDir::separator()), folder.lastIndexOf(u'/'));
    const QString last = folder.mid(cut + 1);
    if (cut >= 0 && last.compare(QStringLiteral("SYSTEM"), Qt::CaseInsensitive) == 0)
        return folder.left(cut + 1);
    return JoinPath(folder, QString());
}

QString TStartup::JoinPath(const QString& folder, const QString& name) {
    if (EndsWithSeparator(folder))
        return folder + name;
    return folder + QDir::separator() + name;
}
