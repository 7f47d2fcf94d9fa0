// The simulator tells whether its experiment reached the archive whole: a short run into a sound archive,
// and into archives where the library cannot write the contents row or any table.
#include "Recordedrun.h"

#include "Simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

TSimulator::TResult ShortRun(const fs::path& archive) {
    TSimulator::TOptions options;
    options.archive = archive.string();
    options.duration = 0.2;
    options.speed = 0;
    options.port = 0;
    options.linger = 0;
    options.library = TRecordedRun::LibraryPath();
    TSimulator simulator(options);
    return simulator.Run();
}

TEST(RecordCheck, TheSimulatorSaysWhatOfItsExperimentWasNotWritten) {
    const fs::path scratch =
        fs::temp_directory_path() / ("nx-record-check-" + std::to_string(std::random_device{}()));
    const struct {
        const char* what;
        const char* blocker; // a folder where the archive needs a file; null for none
        const char* told;    // part of what the simulator says; null for nothing
    } cases[] = {
        {"sound archive", nullptr, nullptr},
        {"no contents table possible", "Contents.dbf", "the contents table does not list"},
    };
    for (const auto& c : cases) {
        const fs::path archive = scratch / c.what;
        fs::create_directories(archive);
        if (c.blocker != nullptr)
            fs::create_directories(archive / c.blocker);
        const TSimulator::TResult result = ShortRun(archive);
        ASSERT_TRUE(result.ok) << c.what << ": " << result.error;
        EXPECT_EQ(fs::path(result.experimentFolder).parent_path().parent_path().parent_path(), archive)
            << c.what;
        if (c.told == nullptr)
            EXPECT_EQ(result.notWritten, "") << c.what;
        else
            EXPECT_NE(result.notWritten.find(c.told), std::string::npos)
                << c.what << ": " << result.notWritten;
    }
    fs::remove_all(scratch);
}

} // namespace
