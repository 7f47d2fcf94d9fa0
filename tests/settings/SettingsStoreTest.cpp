// The settings store through its interface, on every platform (the registry itself on Windows).
#include "Settingsstore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Windows builds turn plain literals into Windows-1251; the store takes UTF-8.
std::string Utf8(const char8_t* text) {
    // A char8_t literal holds UTF-8 bytes whatever charset the compiler uses for plain literals,
    // and reading them through const char* changes no byte. The string ends at the first zero.
    return reinterpret_cast<const char*>(text);
}

// Every test works below this key and removes it before and after.
const std::string kBase = "Software\\ArventaSettingsStoreTest";

class SettingsStoreTest : public ::testing::Test {
protected:
    // The result is ignored because DeleteKey returns false when the key does not exist, which is
    // the normal state before a test.
    void SetUp() override { store.DeleteKey(kBase); }
    void TearDown() override {
        // The key a test left open is closed first, so the removal does not run with this store
        // still inside the tree.
        store.CloseKey();
        store.DeleteKey(kBase);
    }
    TSettingsStore store{TRootKey::CurrentUser};
};

TEST_F(SettingsStoreTest, TextsAndNamesSurviveARoundTrip) {
    struct TCase {
        std::string name, text;
    };
    // The empty name stands for the key's default value. The other rows hold characters that a
    // text format would have to escape, an empty text, non-ASCII text, and a value that itself
    // looks like a section header and entries.
    const std::vector<TCase> cases = {
        {"", "the default value"},
        {"SourcePath", "C:\\Program Files\\Arventa\\"},
        {"Quoted \"name\"", "say \"hi\" \\\" and \\\\"},
        {"Back\\slash", "\\"},
        {"Empty", ""},
        {"Cyrillic", Utf8(u8"Файлы конфигурации Dynavel")},
        {"Lookalikes", "[HKEY_CURRENT_USER\\x] @=\"y\" \"z\"=dword:1"},
    };
    ASSERT_TRUE(store.OpenKey(kBase, true));
    for (const TCase& c : cases)
        store.WriteString(c.name, c.text);
    store.CloseKey();

    // A second store object reads, so the values must come from what the first one stored and not
    // from its open key.
    TSettingsStore reader(TRootKey::CurrentUser);
    ASSERT_TRUE(reader.OpenKeyReadOnly(kBase));
    for (const TCase& c : cases) {
        EXPECT_TRUE(reader.ValueExists(c.name)) << c.name;
        EXPECT_EQ(reader.ReadString(c.name), c.text) << c.name;
    }
}

TEST_F(SettingsStoreTest, IntegersSurviveARoundTripAndOverwrite) {
    // Zero, the sign and both ends of int show that all 32 bits come back unchanged.
    const std::vector<int> values = {0, 30, -1, INT_MIN, INT_MAX};
    ASSERT_TRUE(store.OpenKey(kBase, true));
    for (std::size_t i = 0; i < values.size(); ++i)
        store.WriteInteger("V" + std::to_string(i), values[i]);
    store.WriteInteger("V0", 7); // overwrites, does not add a second value
    store.CloseKey();

    TSettingsStore reader(TRootKey::CurrentUser);
    ASSERT_TRUE(reader.OpenKeyReadOnly(kBase));
    EXPECT_EQ(reader.ReadInteger("V0"), 7);
    // Starts at 1 because V0, first written as 0, now holds 7.
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_EQ(reader.ReadInteger("V" + std::to_string(i)), values[i]);
}

TEST_F(SettingsStoreTest, KeysAreCreatedWithParentsAndDeletedWithSubkeys) {
    const std::string deep = kBase + "\\Dynavel\\Config\\Global";
    EXPECT_FALSE(store.KeyExists(deep));
    EXPECT_FALSE(store.OpenKeyReadOnly(deep));
    // Opening without the create flag must fail and leave nothing behind, otherwise the creating
    // call below would prove nothing.
    EXPECT_FALSE(store.OpenKey(deep, false));

    ASSERT_TRUE(store.OpenKey(deep, true));
    store.WriteString("ARXDIR", "D:\\Archive");
    // Opened while the deep key is still open: the path counts from the root and the new key
    // replaces the old one, so "Kept" lands under Other.
    ASSERT_TRUE(store.OpenKey(kBase + "\\Other", true));
    store.WriteInteger("Kept", 1);
    store.CloseKey();
    EXPECT_TRUE(store.KeyExists(kBase + "\\Dynavel\\Config"));
    // Names compare without regard to letter case, as in the registry.
    ASSERT_TRUE(store.OpenKeyReadOnly(kBase + "\\DYNAVEL\\config\\GLOBAL"));
    EXPECT_EQ(store.ReadString("arxdir"), "D:\\Archive");

    EXPECT_TRUE(store.DeleteKey(kBase + "\\Dynavel"));
    EXPECT_FALSE(store.KeyExists(kBase + "\\Dynavel"));
    EXPECT_FALSE(store.KeyExists(deep));
    EXPECT_FALSE(store.DeleteKey(kBase + "\\Dynavel")) << "a second removal finds nothing";
    ASSERT_TRUE(store.OpenKeyReadOnly(kBase + "\\Other"));
    EXPECT_EQ(store.ReadInteger("Kept"), 1) << "a sibling survives";
}

TEST_F(SettingsStoreTest, WrongTypesMissingValuesAndReadOnlyKeysRaise) {
    ASSERT_TRUE(store.OpenKey(kBase, true));
    store.WriteString("Text", "12");
    store.WriteInteger("Number", 12);
    // The text "12" is not converted to a number, nor the number 12 to a text below.
    EXPECT_THROW(store.ReadInteger("Text"), TSettingsError);
    EXPECT_THROW(store.ReadString("Number"), TSettingsError);
    EXPECT_THROW(store.ReadString("Missing"), TSettingsError);
    EXPECT_FALSE(store.ValueExists("Missing"));

    ASSERT_TRUE(store.OpenKeyReadOnly(kBase));
    EXPECT_THROW(store.WriteInteger("Number", 1), TSettingsError);
    store.CloseKey();
    // With no key open the query answers false, while a write raises.
    EXPECT_FALSE(store.ValueExists("Number"));
    EXPECT_THROW(store.WriteString("Text", "x"), TSettingsError);

    // Reads the values again to show that the refused writes changed neither of them.
    ASSERT_TRUE(store.OpenKeyReadOnly(kBase));
    EXPECT_EQ(store.ReadInteger("Number"), 12);
    EXPECT_EQ(store.ReadString("Text"), "12");
}

} // namespace
