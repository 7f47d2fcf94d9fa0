// Start-up: where the archive is found, which boxes a failed start shows, and the resource texts.
#include "Viewerfixture.h"

#include "Startup.h"
#include "Ures.h"

#include "Settingsstore.h"

#include <QDir>
#include <QFile>

namespace {

const std::string DynavelKey = "Software\\Arventa\\Dynavel";
// This key lies below DynavelKey, so writing any value here brings the parent key into being as
// well. A test that sets only ARXDIR therefore still runs with DynavelKey present but without a
// SourcePath value.
const std::string GlobalKey = "Software\\Arventa\\Dynavel\\Config\\Global";
const QString Caption = QStringLiteral("Просмотр результатов эксперимента");

// The file is left empty, and the write-only open would cut an existing one to zero length.
// ASSERT_TRUE needs a void function and leaves only this helper, so after a failure here the
// calling test still goes on.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Expected texts come from FormatUres here, so the start-up tests check which box appears and with
// which path, not the wording.
QString NotFound(const QString& path) {
    return FormatUres(TUresId::ExperimentFileNotFound, {path});
}

} // namespace

TEST(UresTest, FormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(FormatUres(TUresId::DynavelID, {"2", "001000", "T20WN"}),
              QStringLiteral("Канал 2  Датчик: Идентификатор=001000, Тип=T20WN"));
    EXPECT_EQ(FormatUres(TUresId::ErrorOpeningExperimentFile, {"bad header", "Contents.dbf"}),
              QStringLiteral(
                  "Ошибка при открытии файла с оглавлением архива.\r\nbad header\r\nФайл: Contents.dbf"));
    // A missing argument leaves the place empty rather than printing the placeholder.
    EXPECT_EQ(FormatUres(TUresId::ArchiveDirNotExist, {}),
              QStringLiteral("Не существует архивный каталог:\r\n"));
    EXPECT_EQ(LoadUres(TUresId::DataFileNotFound), QStringLiteral("Не найден файл с данными - \n"));
}

// Pure path arithmetic: the folders need not exist. Only a last component equal to "system", in
// any letter case and with or without a closing slash, is dropped. "/opt/systems" shows that the
// whole name is compared, and "/system" that stepping out to the root gives one slash, not two.
TEST(StartupPathTest, DefaultSourcePathStepsOutOfSystemFolder) {
    const struct {
        const char* programDir;
        const char* expected;
    } cases[] = {
        {"/opt/suite/SYSTEM", "/opt/suite/"}, {"/opt/suite/system/", "/opt/suite/"},
        {"/opt/suite/SyStEm", "/opt/suite/"}, {"/opt/suite/bin", "/opt/suite/bin/"},
        {"/opt/systems", "/opt/systems/"},    {"/system", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TStartup::DefaultSourcePath(QString::fromUtf8(c.programDir)), QString::fromUtf8(c.expected))
            << c.programDir;
}

class StartupTest : public TViewerTest {
protected:
    // The store is created here, so a test has to write or damage its settings before this call.
    // The result is returned by value and outlives the store.
    TStartup RunStartup(const QString& programDir = QStringLiteral("/opt/suite/bin")) {
        TSettingsStore store(TRootKey::CurrentUser);
        TStartup startup;
        startup.Run(store, programDir, Caption);
        return startup;
    }
};

TEST_F(StartupTest, NoKeysLeavesArchiveEmptyAndFailsOnContents) {
    const TStartup startup = RunStartup();
    // Without keys the program folder is not used as a fallback: "/opt/suite/bin" was passed in,
    // yet SourcePath stays empty. ContentsPath is then the empty archive folder plus
    // "/Contents.dbf".
    EXPECT_EQ(startup.SourcePath, QString());
    EXPECT_EQ(startup.ArchiveDir, QString());
    EXPECT_EQ(startup.ContentsPath, QStringLiteral("/Contents.dbf"));
    EXPECT_FALSE(startup.StartupOk);
    EXPECT_EQ(Boxes(boxes_), (std::vector{Box(TMsgIcon::Error, Caption, NotFound("/Contents.dbf"))}));
}

TEST_F(StartupTest, GlobalKeyWithoutArxdirUsesArchiveBelowSourcePath) {
    const QString suite = Root() + QStringLiteral("/suite");
    const struct {
        const char* name;
        std::function<void()> settings;
        // Empty means that the case does not depend on the program's folder; the loop then passes
        // "/opt/bin".
        QString programDir;
        QString sourcePath;
        QString archiveDir;
    } cases[] = {
        // A subkey implies its parent key, so an empty SourcePath is the one way to an empty root.
        {"empty SourcePath: relative ARCHIVE", [&] { WriteString(DynavelKey, "SourcePath", ""); }, QString(),
         QString(), QStringLiteral("ARCHIVE")},
        {"SourcePath without trailing separator",
         [&] { WriteString(DynavelKey, "SourcePath", suite.toStdString()); }, QString(), suite,
         suite + QStringLiteral("/ARCHIVE")},
        {"SourcePath with trailing separator",
         [&] { WriteString(DynavelKey, "SourcePath", suite.toStdString() + "/"); }, QString(),
         suite + QStringLiteral("/"), suite + QStringLiteral("/ARCHIVE")},
        {"no SourcePath value: the program's folder, SYSTEM stepped out of",
         [&] { WriteString(DynavelKey, "Other", "x"); }, suite + QStringLiteral("/System"), suite + "/",
         suite + QStringLiteral("/ARCHIVE")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TSettingsStore store(TRootKey::CurrentUser);
            // Drops what the previous case wrote; a SourcePath left over from the third case would
            // defeat the fourth. The inner block ends this store before the writes below.
            store.DeleteKey("Software");
        }
        boxes_.clear();
        // Makes the key exist while ARXDIR stays absent, which is the situation under test.
        WriteString(GlobalKey, "Other", "x");
        c.settings();
        // QDir::filePath returns an absolute path unchanged and joins a relative one to Root().
        // "ARCHIVE" thus becomes Root()/ARCHIVE, which the start can reach by the relative path
        // only with Root() as working folder.
        Touch(QDir(Root()).filePath(c.archiveDir) + QStringLiteral("/Contents.dbf"));
        const TStartup startup =
            RunStartup(c.programDir.isEmpty() ? QStringLiteral("/opt/bin") : c.programDir);
        EXPECT_EQ(startup.SourcePath, c.sourcePath);
        EXPECT_EQ(startup.ArchiveDir, c.archiveDir);
        EXPECT_EQ(startup.ContentsPath, c.archiveDir + QStringLiteral("/Contents.dbf"));
        EXPECT_TRUE(startup.StartupOk);
        EXPECT_EQ(Boxes(boxes_), std::vector<std::string>());
    }
}

// A missing archive folder is only a warning: the start goes on to look for the contents file
// there, and that second failure clears StartupOk. The boxes are compared in order.
TEST_F(StartupTest, ArxdirNamingMissingFolderGivesTwoBoxes) {
    const QString missing = Root() + QStringLiteral("/missing");
    WriteString(GlobalKey, "ARXDIR", missing.toStdString());
    const TStartup startup = RunStartup();
    EXPECT_FALSE(startup.StartupOk);
    EXPECT_EQ(startup.ArchiveDir, missing);
    EXPECT_EQ(
        Boxes(boxes_),
        (std::vector{Box(TMsgIcon::Warning, Caption, FormatUres(TUresId::ArchiveDirNotExist, {missing})),
                     Box(TMsgIcon::Error, Caption, NotFound(missing + QStringLiteral("/Contents.dbf")))}));
}

TEST_F(StartupTest, ArxdirFolderWithContentsStarts) {
    const QString archive = MakeFolder(QStringLiteral("arch"));
    // A zero-byte file is enough for a successful start, so StartupOk says that the contents file
    // was found, not that it can be read.
    Touch(archive + QStringLiteral("/Contents.dbf"));
    WriteString(GlobalKey, "ARXDIR", archive.toStdString());
    const TStartup startup = RunStartup();
    EXPECT_TRUE(startup.StartupOk);
    EXPECT_EQ(startup.ContentsPath, archive + QStringLiteral("/Contents.dbf"));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StartupTest, KeyThatCannotBeOpenedIsReportedAndSkipped) {
    // Must come before RunStartup, which opens the store. The resulting fields equal those of a
    // start without keys; only the extra warning, shown first, tells the two apart.
    DamageStore();
    const TStartup startup = RunStartup();
    EXPECT_EQ(startup.SourcePath, QString());
    EXPECT_EQ(startup.ArchiveDir, QString());
    EXPECT_FALSE(startup.StartupOk);
    EXPECT_EQ(Boxes(boxes_),
              (std::vector{Box(TMsgIcon::Warning, Caption, LoadUres(TUresId::CantOpenRegistry)),
                           Box(TMsgIcon::Error, Caption, NotFound("/Contents.dbf"))}));
}
