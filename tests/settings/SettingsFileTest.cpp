// The Linux backend of the settings store: the text it writes, the files it accepts or refuses, and
// several processes writing at once.
#include "Settingsstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the settings store against the text files behind it. Tests either let a store write and
// compare the file's text, or put a text in place and see what a store makes of it; a second store
// object then shows what really reached the disk. SetUp deletes the store's folder, so a test
// starts without files, and it fails before deleting anything if XDG_CONFIG_HOME is not set.
// Binary mode in Read and Write keeps line ends exactly as they are.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        ASSERT_NE(home, nullptr) << "the test runs with a configuration folder of its own";
        folder = fs::path(home) / "arventa-registry";
        fs::remove_all(folder);
    }

    // Gives an empty string for a file that does not exist, so a comparison fails with the
    // expected text shown.
    std::string Read(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void Write(const std::string& name, const std::string& text) const {
        fs::create_directories(folder);
        // The temporary stream is closed at the end of the statement, so the whole text is in the
        // file before a store opens it.
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    fs::path folder;
};

TEST_F(SettingsFileTest, WritesTheRegistryEditorsFormat) {
    TSettingsStore store(TRootKey::CurrentUser);
    EXPECT_FALSE(store.KeyExists("Software")) << "a missing file is an empty store";
    ASSERT_TRUE(store.OpenKey("Software\\Arventa\\Dynavel_Zeridodo", true));
    store.WriteInteger("Width", 30);
    // Integers are stored as 32 bits in eight hex digits: 30 is 0000001e and -2, in two's
    // complement, fffffffe.
    store.WriteInteger("Left", -2);
    ASSERT_TRUE(store.OpenKey("Software\\Arventa\\Dynavel", true));
    store.WriteString("SourcePath", "C:\\Arventa \"D\"");
    // The empty name stands for the key's default value, written as @.
    store.WriteString("", "default");

    // The store is still alive here, so writes must reach the file at once and not at destruction.
    // Sections come out sorted, with Dynavel before Dynavel_Zeridodo although it was opened later,
    // and missing parents get sections of their own. Values keep the order of writing: Width stays
    // before Left.
    EXPECT_EQ(Read("HKEY_CURRENT_USER.reg"), "Windows Registry Editor Version 5.00\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software]\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Arventa]\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel]\n"
                                             "\"SourcePath\"=\"C:\\\\Arventa \\\"D\\\"\"\n"
                                             "@=\"default\"\n"
                                             "\n"
                                             "[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel_Zeridodo]\n"
                                             "\"Width\"=dword:0000001e\n"
                                             "\"Left\"=dword:fffffffe\n");
    EXPECT_FALSE(fs::exists(folder / "HKEY_CLASSES_ROOT.reg")) << "each root key has a file of its own";
}

TEST_F(SettingsFileTest, ReadsAFileEditedByHandAndKeepsWhatItDoesNotUse) {
    // CR LF line ends, a byte order mark, a comment, wrapped binary data, upper-case hex digits.
    Write("HKEY_CURRENT_USER.reg", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                                   "; pasted from a Windows machine\r\n"
                                   "[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel\\Config\\Global]\r\n"
                                   "\"ARXDIR\"=\"D:\\\\Arx\"\r\n"
                                   "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"
                                   "\"Rate\"=dword:0000001E\r\n");
    TSettingsStore store(TRootKey::CurrentUser);
    EXPECT_TRUE(store.KeyExists("Software\\Arventa\\Dynavel")) << "parents of a section exist";
    ASSERT_TRUE(store.OpenKey("Software\\Arventa\\Dynavel\\Config\\Global", false));
    EXPECT_EQ(store.ReadString("ARXDIR"), "D:\\Arx");
    EXPECT_EQ(store.ReadInteger("Rate"), 30);
    EXPECT_TRUE(store.ValueExists("Blob"));
    // The value exists but is binary, so reading it as text throws instead of returning something
    // made up.
    EXPECT_THROW(store.ReadString("Blob"), TSettingsError);

    // One changed value makes the store write the file anew. The unused Blob must survive with its
    // wrapping, while line ends become LF and hex digits lower case: 31 is 0000001f.
    store.WriteInteger("Rate", 31);
    const std::string text = Read("HKEY_CURRENT_USER.reg");
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,\\\n  03,04\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Rate\"=dword:0000001f\n"), std::string::npos) << text;
}

TEST_F(SettingsFileTest, ADamagedFileIsAKeyThatCannotBeOpenedAndIsNeverRewritten) {
    const std::string good = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel]\n"
                             "\"SourcePath\"=\"C:\\\\Arventa\"\n";
    // Each damaged text with the line that cannot be read.
    const std::vector<std::pair<std::string, int>> damaged = {
        {"\x01\x02 not a registry file at all", 1},
        {good.substr(0, 20), 1},              // cut off in the header
        {good.substr(0, good.size() - 5), 4}, // cut off inside a text
        {"Windows Registry Editor Version 5.00\n\"SourcePath\"=\"before any section\"\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"Bad\"=\"\\q\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"Trail\"=\"x\" y\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"Odd\"=what\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Software]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software]\n\"Num\"=dword:123456789\n", 3},
    };
    for (const auto& [text, line] : damaged) {
        SCOPED_TRACE(text);
        Write("HKEY_CURRENT_USER.reg", text);
        TSettingsStore store(TRootKey::CurrentUser);
        // Expected even for texts that do not mention the key: a damaged file reports the key as
        // present but refuses to open it, whereas a missing file reports it as absent.
        EXPECT_TRUE(store.KeyExists("Software\\Arventa\\Dynavel"));
        EXPECT_FALSE(store.OpenKeyReadOnly("Software\\Arventa\\Dynavel"));
        EXPECT_FALSE(store.OpenKey("Software\\Arventa\\Dynavel", false));
        EXPECT_FALSE(store.OpenKey("Software\\Arventa\\Dynavel", true));
        EXPECT_FALSE(store.DeleteKey("Software"));
        // No open succeeded, so the write has to throw; returning quietly would make the caller
        // believe the value was saved.
        EXPECT_THROW(store.WriteString("SourcePath", "x"), TSettingsError);
        // Compared after the refused opens, delete and write, so a change made by one of them is
        // caught here.
        EXPECT_EQ(Read("HKEY_CURRENT_USER.reg"), text) << "the user's file is left for repair";
        EXPECT_FALSE(store.OpenKeyReadOnly("Software"));
        const std::string told = "HKEY_CURRENT_USER.reg: line " + std::to_string(line) + " cannot be read";
        EXPECT_NE(store.Problem().find(told), std::string::npos) << store.Problem();
    }
}

// A store of 100,000 values, half in one key and half one per key: every value reads back, and a write
// keeps all of them.
TEST_F(SettingsFileTest, AHundredThousandValuesReadBackAndSurviveAWrite) {
    // Used twice: 50,000 values in the key Many and 50,000 keys with one value each.
    const int count = 50000;
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Many]\n";
    // Value i holds i % 10, padded with zeros to eight digits: V12346 is 00000006. A single digit
    // below ten reads the same in hex and decimal.
    for (int i = 0; i < count; ++i)
        text += "\"V" + std::to_string(i) +
                "\"=dword:" + std::string(8 - std::to_string(i % 10).size(), '0') + std::to_string(i % 10) +
                "\n";
    for (int i = 0; i < count; ++i)
        text += "\n[HKEY_CURRENT_USER\\Software\\Key" + std::to_string(i) + "]\n\"Name\"=\"" +
                std::to_string(i) + "\"\n";
    Write("HKEY_CURRENT_USER.reg", text);
    TSettingsStore store(TRootKey::CurrentUser);
    ASSERT_TRUE(store.OpenKey("Software\\Many", false));
    // Written as V49999 and read as v49999: value names are matched without regard to case.
    EXPECT_EQ(store.ReadInteger("v49999"), 9);
    store.WriteInteger("V12345", 77);
    store.WriteInteger("New", 1);
    // A store of its own reads the file again, so the checks do not rest on what the writing store
    // holds in memory.
    TSettingsStore reader(TRootKey::CurrentUser);
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Key42424"));
    EXPECT_EQ(reader.ReadString("Name"), "42424");
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Many"));
    EXPECT_EQ(reader.ReadInteger("V12345"), 77);
    // The neighbour of the changed value must still hold its old number.
    EXPECT_EQ(reader.ReadInteger("V12346"), 6);
    EXPECT_EQ(reader.ReadInteger("New"), 1);
    EXPECT_TRUE(reader.KeyExists("Software\\Key0"));
    EXPECT_TRUE(reader.KeyExists("Software\\Key49999"));
}

TEST_F(SettingsFileTest, ALineBreakIsRefusedBeforeItCanDamageTheFile) {
    TSettingsStore store(TRootKey::ClassesRoot);
    ASSERT_TRUE(store.OpenKey("kfxfile", true));
    store.WriteString("", "one");
    // The file is read line by line, so a raw line break would split the entry. Both the text and
    // the value name are refused, for LF as well as CR.
    EXPECT_THROW(store.WriteString("", "two\nlines"), TSettingsError);
    EXPECT_THROW(store.WriteInteger("a\rb", 1), TSettingsError);
    TSettingsStore reader(TRootKey::ClassesRoot);
    ASSERT_TRUE(reader.OpenKeyReadOnly("kfxfile"));
    // The first text is still there, so the refused writes neither replaced it nor made the file
    // unreadable.
    EXPECT_EQ(reader.ReadString(""), "one");
}

// Several processes write distinct values into one key at once while this one keeps reading: no write
// may be lost, and a reader must never find the file half written.
TEST_F(SettingsFileTest, ConcurrentWritersLoseNothingAndReadersNeverSeeHalfAFile) {
    const int writers = 3;
    const int valuesEach = 60;
    {
        // The block ends the store's life before the forks, so the children do not inherit an open
        // one.
        TSettingsStore store(TRootKey::CurrentUser);
        ASSERT_TRUE(store.OpenKey("Software\\Shared", true));
        store.WriteString("Padding", std::string(20000, 'p')); // a file too big to be written in one go
    }
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < valuesEach; ++i) {
                // A new store for each value, so opening and writing overlap with the other
                // processes 60 times per writer instead of once.
                TSettingsStore store(TRootKey::CurrentUser);
                failures += store.OpenKey("Software\\Shared", false) ? 0 : 1;
                try {
                    store.WriteInteger("W" + std::to_string(w) + "_" + std::to_string(i), i);
                } catch (const TSettingsError&) {
                    ++failures;
                }
            }
            // The child must leave here with _exit: returning would run the rest of the test, and
            // the tests after it, a second time in the copied process. Its failures reach the
            // parent through the exit code.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }

    int failedReads = 0;
    int reads = 0;
    std::vector<int> statuses(children.size(), -1);
    // Reads at least once and goes on until a pass finds no writer still running.
    for (bool running = true; running; ++reads) {
        TSettingsStore reader(TRootKey::CurrentUser);
        if (!reader.OpenKeyReadOnly("Software\\Shared") || !reader.ValueExists("Padding") ||
            reader.ReadString("Padding").size() != 20000)
            ++failedReads;
        running = false;
        // With WNOHANG, waitpid returns 0 for a child that still runs. Its status then goes back
        // to -1, the mark for not yet collected; a collected child is not waited for again.
        for (std::size_t c = 0; c < children.size(); ++c)
            if (statuses[c] == -1 && waitpid(children[c], &statuses[c], WNOHANG) == 0) {
                statuses[c] = -1;
                running = true;
            }
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    EXPECT_EQ(failedReads, 0) << "of " << reads << " reads";

    TSettingsStore store(TRootKey::CurrentUser);
    ASSERT_TRUE(store.OpenKeyReadOnly("Software\\Shared"));
    // All 180 values must be there. A writer that saved from a copy read before another's write
    // would have dropped that one's value.
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < valuesEach; ++i)
            EXPECT_EQ(store.ReadInteger("W" + std::to_string(w) + "_" + std::to_string(i)), i);
}

} // namespace
