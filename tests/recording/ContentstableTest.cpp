// The contents table under faults: a table that an earlier failure left damaged. Through the exports,
// read back with the archive's readers.
#include "nexolink.h"

#include "Archivelayout.h"
#include "Dbfwriter.h"
#include "Recordinghost.h"
#include "Scratchfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace recording;
namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Records one experiment of one sample on slot 1; returns what the library wrote on standard error.
std::string RecordOne(const std::string& root) {
    DS_Saver* saver = DS_CreateDSaver("one", root.c_str(), "1000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    DS_StartZapis(saver, 1);
    DS_SaveToFile(saver, 1, TSample(0).bytes);
    ::testing::internal::CaptureStderr();
    DS_StopZapis(saver, 2);
    const std::string told = ::testing::internal::GetCapturedStderr();
    DS_Close(saver);
    return told;
}

// The files beside Contents.dbf whose names say they hold a damaged table.
std::vector<fs::path> DamagedTables(const std::string& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().filename().string().find("damaged") != std::string::npos)
            found.push_back(entry.path());
    return found;
}

TEST(ContentsTable, ADamagedTableIsMovedAsideKeptAndANewOneStarted) {
    SetLocaleVariable("C");
    // A table with fields of its own: readable as dBASE, but no contents table.
    std::string foreign;
    {
        TScratchFolder scratch;
        const std::string path = TArchiveNames::Join(scratch.Path(), "t.dbf");
        TDbfWriter::Create(path, {TDbfFormat::Integer("Other")}, {2012, 1, 5});
        foreign = Bytes(path);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"garbage", std::string(300, 'x')},
        {"header cut short", foreign.substr(0, 40)},
        {"another table", foreign},
    };
    for (const auto& c : cases) {
        TScratchFolder root;
        std::ofstream(ContentsPath(root.Path()), std::ios::binary) << c.bytes;
        const std::string told = RecordOne(root.Path());

        TDbfReader contents(ContentsPath(root.Path()));
        ASSERT_EQ(contents.RecordCount(), 1) << c.what;
        EXPECT_TRUE(fs::is_directory(ExperimentFolder(root.Path(), 0))) << c.what;
        const std::vector<fs::path> aside = DamagedTables(root.Path());
        ASSERT_EQ(aside.size(), 1u) << c.what;
        EXPECT_EQ(aside[0].extension(), ".dbf") << c.what;
        EXPECT_EQ(Bytes(aside[0]), c.bytes) << c.what;
#ifndef _WIN32 // the DLL's C run-time writes past the test's capture on Windows
        EXPECT_NE(told.find("kept as " + aside[0].string()), std::string::npos) << c.what << ": " << told;
        EXPECT_EQ(told.find("kept as"), told.rfind("kept as")) << c.what << ": " << told;
#endif
        // The next stop appends to the new table without another word.
        EXPECT_EQ(RecordOne(root.Path()).find("kept as"), std::string::npos) << c.what;
        EXPECT_EQ(TDbfReader(ContentsPath(root.Path())).RecordCount(), 2) << c.what;
        EXPECT_EQ(DamagedTables(root.Path()).size(), 1u) << c.what;
    }
}

// A table of other writers that the viewer reads (a number as dBASE text, type N) but this writer cannot
// append to: its rows stay listed, the new row is not written, and the stop says why.
TEST(ContentsTable, ATableTheViewerReadsIsNeverMovedAside) {
    SetLocaleVariable("C");
    TScratchFolder root;
    std::vector<TDbfField> fields = TArchiveLayout::ContentsFields();
    fields[0] = TDbfField{"NumberExp", 'N', 5, 0};
    TDbfWriter::Create(ContentsPath(root.Path()), fields, {2012, 1, 5});
    const std::string before = Bytes(ContentsPath(root.Path()));
    const std::string told = RecordOne(root.Path());
    EXPECT_EQ(Bytes(ContentsPath(root.Path())), before);
    EXPECT_TRUE(DamagedTables(root.Path()).empty());
#ifndef _WIN32
    EXPECT_NE(told.find("NumberExp"), std::string::npos) << told;
    EXPECT_NE(told.find("the contents row is not written"), std::string::npos) << told;
#endif
}

TEST(ContentsTable, CreationLeavesNoTemporaryFileBehind) {
    SetLocaleVariable("C");
    TScratchFolder root;
    RecordOne(root.Path());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.Path()))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Contents.dbf"});
}

} // namespace
