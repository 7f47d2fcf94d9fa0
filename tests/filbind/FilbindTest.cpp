// Filbind run as the real program, with the settings store and the desktop's files in folders of its own.
#include "Filbindfixture.h"

namespace {

using namespace filbindtest;

// An argument is judged by how it begins: one that starts with "1" registers, another non-empty
// one removes, and a missing or empty one exits with 1 and changes nothing. These first two runs
// start from the empty home that SetUp leaves, so a single stray file would show in the snapshot.
TEST_F(FilbindTest, ArgumentRules) {
    EXPECT_EQ(Filbind({}).exitCode, 1);
    EXPECT_EQ(Filbind({""}).exitCode, 1);
    EXPECT_TRUE(Snapshot().empty()) << "without an argument nothing is written anywhere";

    struct TCase {
        std::vector<std::string> arguments;
        int exitCode;
        bool registered; // afterwards
    };
    // "12" and "1x" count as "1", and "-u" removes just as "0" does. The pairs {"1", "0"} and
    // {"0", "1"} show that the first argument decides and the second is ignored.
    const std::vector<TCase> cases = {
        {{}, 1, true},      {{""}, 1, true},        {{"1"}, 0, true},  {{"12"}, 0, true},
        {{"1x"}, 0, true},  {{"1", "0"}, 0, true},  {{"2"}, 0, false}, {{"0"}, 0, false},
        {{"-u"}, 0, false}, {{"0", "1"}, 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Reset wipes the settings along with everything else below the home, so the suite key has
        // to be set after it. The key needs a SourcePath here: without one, registering prints a
        // line to standard error and the check for a silent console would fail.
        Reset();
        const std::string sourcePath = (root / "suite").string();
        SetSuiteKey(&sourcePath);
        // Starting from a registered state gives a removal something to take away and a refused
        // call something to leave alone. The snapshot taken next is the baseline for the cases
        // that must stay registered.
        ASSERT_EQ(Filbind({"1"}).exitCode, 0);
        const auto registered = Snapshot();

        TResult result = Filbind(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out + result.err, "") << "the program writes nothing to the console";
        if (c.registered) {
            // Not touched, or the same four values written over themselves and nothing else.
            EXPECT_EQ(Snapshot(), registered);
        } else {
            // DefaultValue returns this marker both for a key that cannot be opened and for a key
            // without a default value.
            EXPECT_EQ(DefaultValue(".kfx"), "<missing>");
            EXPECT_EQ(DefaultValue("kfxfile"), "<missing>");
        }
    }
}

TEST_F(FilbindTest, RegisteringWritesTheFourValuesFromTheSuitesSourcePath) {
    const std::string windowsFolder = "C:\\Program Files\\Arventa";
    const std::string linuxFolder = "/opt/arventa/";
    struct TCase {
        const char* what;
        // False means there is no key at all; true with a null sourcePath makes a key that holds
        // some other value but no SourcePath.
        bool suiteKey;
        const std::string* sourcePath;
        std::string folder; // what precedes "\Setvane"
    };
    // Without a SourcePath the folder is empty and the icon becomes "\Setvane.exe,0"; with one,
    // "\SYSTEM" is appended even to a path that ends in a slash, giving
    // "/opt/arventa/\SYSTEM\Setvane.exe,0". Keep the Linux case last: the whole-file comparison
    // after the loop reads what the last round left behind.
    const std::vector<TCase> cases = {
        {"no suite key", false, nullptr, ""},
        {"suite key without SourcePath", true, nullptr, ""},
        {"Windows SourcePath", true, &windowsFolder, windowsFolder + "\\SYSTEM"},
        {"Linux SourcePath, kept as it is", true, &linuxFolder, linuxFolder + "\\SYSTEM"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        if (c.suiteKey)
            SetSuiteKey(c.sourcePath);
        // A missing folder is no failure: the four values are still written and the exit code
        // stays 0.
        ASSERT_EQ(Filbind({"1"}).exitCode, 0);
        EXPECT_EQ(DefaultValue(".kfx"), "kfxfile");
        EXPECT_EQ(DefaultValue("kfxfile"), kDescription);
        EXPECT_EQ(DefaultValue("kfxfile\\DefaultIcon"), c.folder + "\\Setvane.exe,0");
        EXPECT_EQ(DefaultValue("kfxfile\\shell\\open\\command"), c.folder + "\\Setvane .exe \"%1\"");
    }
    // Nothing else under HKEY_CLASSES_ROOT: exactly the keys of the four values and their parents.
    EXPECT_EQ(
        Read(configHome / "arventa-registry" / "HKEY_CLASSES_ROOT.reg"),
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CLASSES_ROOT\\.kfx]\n@=\"kfxfile\"\n\n"
        "[HKEY_CLASSES_ROOT\\kfxfile]\n@=\"" +
            kDescription +
            "\"\n\n"
            "[HKEY_CLASSES_ROOT\\kfxfile\\DefaultIcon]\n@=\"/opt/arventa/\\\\SYSTEM\\\\Setvane.exe,0\"\n\n"
            "[HKEY_CLASSES_ROOT\\kfxfile\\shell]\n\n[HKEY_CLASSES_ROOT\\kfxfile\\shell\\open]\n\n"
            "[HKEY_CLASSES_ROOT\\kfxfile\\shell\\open\\command]\n"
            "@=\"/opt/arventa/\\\\SYSTEM\\\\Setvane .exe \\\"%1\\\"\"\n");
}

TEST_F(FilbindTest, ASuiteKeyThatCannotBeOpenedStopsWithTheMessageAndWritesNothing) {
    // The text goes straight into the store's file, past TSettingsStore, because the file has to
    // be one that the store refuses to open.
    Write(configHome / "arventa-registry" / "HKEY_CURRENT_USER.reg", "damaged\n");
    const auto before = Snapshot();
    TResult result = Filbind({"1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "Программа регистации расширения .kfx: Невозможно открыть раздел системного реестра\n");
    EXPECT_EQ(result.out, "");
    // Equality also shows that the damaged file was left as found. Shell deletes its two capture
    // files before it returns, so they cannot appear in the second snapshot.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(FilbindTest, RemovingTakesBothKeysAwayTwiceOverAndLeavesOthers) {
    {
        // The inner scope ends this store object before the program, a separate process, works on
        // the same settings.
        TSettingsStore classes(TRootKey::ClassesRoot);
        ASSERT_TRUE(classes.OpenKey(".txt", true));
        classes.WriteString("", "txtfile");
    }
    ASSERT_EQ(Filbind({"1"}).exitCode, 0);
    // The second round removes what is already gone and must succeed just the same.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Filbind({"0"}).exitCode, 0) << "round " << round;
        // A new store object is opened after each run, so the checks look at what the program has
        // just left. The deepest key is checked too, since removal must take the whole subtree.
        TSettingsStore classes(TRootKey::ClassesRoot);
        EXPECT_FALSE(classes.KeyExists(".kfx"));
        EXPECT_FALSE(classes.KeyExists("kfxfile"));
        EXPECT_FALSE(classes.KeyExists("kfxfile\\shell\\open\\command"));
        EXPECT_EQ(DefaultValue(".txt"), "txtfile");
    }
}

// The desktop opens .kfx files with the Setvane beside the suite's other programs.
TEST_F(FilbindTest, TheDesktopOpensKfxFilesWithSetvaneUntilRemoved) {
    // The space and the "$" in the folder name force the quoting that the Exec check below looks
    // for.
    const fs::path suite = root / "Arventa Suite $1";
    Write(suite / "SYSTEM" / "Setvane.png", "png");
    const std::string sourcePath = suite.string();
    SetSuiteKey(&sourcePath);
    // The user's own associations stay as they are.
    const std::string ownDefaults = "[Added Associations]\ntext/plain=gvim.desktop;\n\n"
                                    "[Default Applications]\ntext/plain=gvim.desktop;\n";
    // The default applications are the last section, so the line that registering adds lands at
    // the end of the file and can be checked as this text plus one line.
    Write(configHome / "mimeapps.list", ownDefaults);
    EXPECT_EQ(DefaultApplication(), "");

    ASSERT_EQ(Filbind({"1"}).exitCode, 0);
    EXPECT_EQ(DefaultApplication(), kDesktopId + "\n");
    const fs::path desktop = dataHome / "applications" / kDesktopId;
    const std::string entry = Read(desktop);
    // "$" is quoted for the Exec line and its backslash escaped once more for the entry's text.
    EXPECT_NE(entry.find("Exec=\"" + root.string() + "/Arventa Suite \\\\$1/SYSTEM/Setvane\" %f\n"),
              std::string::npos)
        << entry;
    // Icon holds a plain path and no command line, so the space and the "$" stand unquoted here.
    EXPECT_NE(entry.find("Icon=" + (suite / "SYSTEM" / "Setvane.png").string() + "\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=" + kMimeType + ";\n"), std::string::npos);
    // The validator is optional: where it is not installed, this check is left out instead of
    // failing.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
        TResult validation = Shell("desktop-file-validate " + Quoted(desktop.string()));
        EXPECT_EQ(validation.exitCode, 0) << validation.out << validation.err;
    }
    EXPECT_NE(Read(dataHome / "mime" / "packages" / "application-x-dynavel-kfx.xml")
                  .find("<glob pattern=\"*.kfx\"/>"),
              std::string::npos);
    // globs2 is generated by update-mime-database from the package file, so it can be checked just
    // where that tool exists. The answer is kept for the check after removal.
    const bool mimeTool = std::system("command -v update-mime-database >/dev/null") == 0;
    if (mimeTool) {
        EXPECT_NE(Read(dataHome / "mime" / "globs2").find(kMimeType + ":*.kfx"), std::string::npos);
    }
    EXPECT_EQ(Read(configHome / "mimeapps.list"), ownDefaults + kMimeType + "=" + kDesktopId + ";\n");

    ASSERT_EQ(Filbind({"0"}).exitCode, 0);
    EXPECT_EQ(DefaultApplication(), "");
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_FALSE(fs::exists(dataHome / "mime" / "packages" / "application-x-dynavel-kfx.xml"));
    if (mimeTool) {
        // Read gives an empty text for a file that does not exist, so this also holds if globs2
        // itself is gone.
        EXPECT_EQ(Read(dataHome / "mime" / "globs2").find(kMimeType), std::string::npos);
    }
    EXPECT_EQ(Read(configHome / "mimeapps.list"), ownDefaults);
}

// A default the user set for the type after registering stays when the registration goes.
TEST_F(FilbindTest, RemovingKeepsAnotherDefaultTheUserChose) {
    // The folder is named but not created; the desktop binding is written all the same.
    const std::string sourcePath = (root / "suite").string();
    SetSuiteKey(&sourcePath);
    ASSERT_EQ(Filbind({"1"}).exitCode, 0);
    // This is the state after a user picked another program: kate.desktop comes first and Setvane
    // stays behind it as second choice.
    Write(configHome / "mimeapps.list", "[Default Applications]\n" + kMimeType + "=kate.desktop;" +
                                            kDesktopId + ";\ntext/plain=kate.desktop;\n");
    ASSERT_EQ(Filbind({"1"}).exitCode, 0);
    EXPECT_EQ(Read(configHome / "mimeapps.list"),
              "[Default Applications]\n" + kMimeType + "=" + kDesktopId + ";\ntext/plain=kate.desktop;\n")
        << "registering makes Setvane the default again";

    // The second registration replaced the user's choice, so it has to be put back before removal
    // can be tested against it.
    Write(configHome / "mimeapps.list", "[Default Applications]\n" + kMimeType + "=kate.desktop;" +
                                            kDesktopId + ";\ntext/plain=kate.desktop;\n");
    // Removal takes just its own id out of the list, so "kate.desktop;" remains and the type keeps
    // its line.
    ASSERT_EQ(Filbind({"0"}).exitCode, 0);
    EXPECT_EQ(Read(configHome / "mimeapps.list"),
              "[Default Applications]\n" + kMimeType + "=kate.desktop;\ntext/plain=kate.desktop;\n");

    // A section that a removal left empty is filled again, not repeated.
    Write(configHome / "mimeapps.list", "[Default Applications]\n");
    ASSERT_EQ(Filbind({"1"}).exitCode, 0);
    EXPECT_EQ(Read(configHome / "mimeapps.list"),
              "[Default Applications]\n" + kMimeType + "=" + kDesktopId + ";\n");
}

} // namespace
