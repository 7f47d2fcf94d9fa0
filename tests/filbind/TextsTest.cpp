// Everything Filbind writes that a person or the shell reads, written out literally: the four registry
// values, the message of the settings key that cannot be opened, and the line that says why the desktop
// got no binding. Each case runs the real program and reads the store, the desktop's files and the console.
#include "Filbindfixture.h"

namespace {

using namespace filbindtest;

// Goes to standard error as a remark, not a failure: the registry values are still written and the
// exit code is 0. The cases without a key, without a SourcePath and with an empty one all expect
// it.
const std::string kNoFolderLine =
    "Filbind: SourcePath under HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel is missing or empty; no desktop "
    "entry and no default application were written for .kfx files\n";

// The state of the suite's settings before the program runs; Prepare turns each value into files.
enum class TSuite { None, KeyWithoutSourcePath, EmptySourcePath, SourcePath, Unreadable };

struct TCase {
    const char* what;
    TSuite suite;
    // Passed as exactly one argument, so the "no argument" row really hands over an empty string.
    std::string argument;
    int exitCode;
    std::string err;
    // The default values of ".kfx", "kfxfile", "kfxfile\DefaultIcon", "kfxfile\shell\open\command";
    // "@" stands for the suite's folder "/opt/arventa".
    std::vector<std::string> values;
    // One flag for three places that must agree: the desktop entry file, the type's line in
    // mimeapps.list and the answer of xdg-mime.
    bool desktopBound;
};

// Replaces the first "@" and no later one: "@\SYSTEM\Setvane.exe,0" becomes
// "/opt/arventa\SYSTEM\Setvane.exe,0". A text without "@", such as "<missing>", comes back
// unchanged.
std::string WithFolder(std::string text) {
    const std::size_t at = text.find('@');
    return at == std::string::npos ? text : text.replace(at, 1, "/opt/arventa");
}

class FilbindTextsTest : public FilbindTest {
protected:
    // Call it after Reset, which would delete whatever is set up here.
    void Prepare(TSuite suite) {
        const std::string empty, folder = "/opt/arventa";
        switch (suite) {
        case TSuite::None:
            break;
        case TSuite::KeyWithoutSourcePath:
            // A null pointer still creates the key, but with an unrelated value in place of
            // SourcePath.
            SetSuiteKey(nullptr);
            break;
        case TSuite::EmptySourcePath:
            SetSuiteKey(&empty);
            break;
        case TSuite::SourcePath:
            SetSuiteKey(&folder);
            break;
        case TSuite::Unreadable:
            Write(configHome / "arventa-registry" / "HKEY_CURRENT_USER.reg", "damaged\n");
            break;
        }
    }

    // The keys are read in the order that TCase::values lists them, since the two vectors are
    // compared element by element.
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        for (const char* key : {".kfx", "kfxfile", "kfxfile\\DefaultIcon", "kfxfile\\shell\\open\\command"})
            values.push_back(DefaultValue(key));
        return values;
    }
};

TEST_F(FilbindTextsTest, WhatTheProgramWritesAndSays) {
    const std::string m = "<missing>";
    // A missing SourcePath leaves out the "\SYSTEM" part as well. An empty one keeps it, which is
    // why that row below spells out its own values.
    const std::vector<std::string> withoutFolder = {"kfxfile", "Файлы конфигурации Dynavel",
                                                    "\\Setvane.exe,0", "\\Setvane .exe \"%1\""};
    const std::vector<TCase> cases = {
        {"register with the suite's folder",
         TSuite::SourcePath,
         "1",
         0,
         "",
         {"kfxfile", "Файлы конфигурации Dynavel", "@\\SYSTEM\\Setvane.exe,0",
          "@\\SYSTEM\\Setvane .exe \"%1\""},
         true},
        {"register without the suite's key", TSuite::None, "1", 0, kNoFolderLine, withoutFolder, false},
        {"register, key without SourcePath", TSuite::KeyWithoutSourcePath, "1", 0, kNoFolderLine,
         withoutFolder, false},
        {"register, empty SourcePath",
         TSuite::EmptySourcePath,
         "1",
         0,
         kNoFolderLine,
         {"kfxfile", "Файлы конфигурации Dynavel", "\\SYSTEM\\Setvane.exe,0",
          "\\SYSTEM\\Setvane .exe \"%1\""},
         false},
        {"register, key cannot be opened",
         TSuite::Unreadable,
         "1",
         1,
         "Программа регистации расширения .kfx: Невозможно открыть раздел системного реестра\n",
         {m, m, m, m},
         false},
        {"remove", TSuite::SourcePath, "0", 0, "", {m, m, m, m}, false},
        {"no argument", TSuite::SourcePath, "", 1, "", {m, m, m, m}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Because the home is emptied for each row, the "remove" row runs with nothing registered
        // and must still exit with 0 in silence.
        Reset();
        Prepare(c.suite);
        const TResult result = Filbind({c.argument});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> expected;
        for (const std::string& value : c.values)
            expected.push_back(WithFolder(value));
        EXPECT_EQ(Values(), expected);
        EXPECT_EQ(fs::exists(dataHome / "applications" / kDesktopId), c.desktopBound);
        // A mimeapps.list that was not created reads as empty text, which counts as not bound.
        EXPECT_EQ(Read(configHome / "mimeapps.list").find(kMimeType) != std::string::npos, c.desktopBound);
        EXPECT_EQ(DefaultApplication(), c.desktopBound ? kDesktopId + "\n" : "");
    }
}

} // namespace
