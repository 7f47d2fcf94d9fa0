// Recorders in other processes: several recording into one archive at once, and one killed at any moment
// of its recording. The contents table stays valid, and it lists every experiment folder exactly once or,
// for a recorder killed before its stop, not at all. Linux only: the recorders are forked children.
#include "nexolink.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace recording;
namespace fs = std::filesystem;

namespace {

// Records `experiments` experiments of `samples` samples on two channels, one after the other.
void Record(const std::string& root, int experiments, int samples) {
    DS_Saver* saver = DS_CreateDSaver("parallel", root.c_str(), "1000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    for (int slot : {1, 2})
        DS_CreateChannel(saver, slot, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    for (int experiment = 0; experiment < experiments; ++experiment) {
        DS_StartZapis(saver, 1);
        for (int i = 0; i < samples; ++i)
            for (int slot : {1, 2})
                DS_SaveToFile(saver, slot, TSample(i).bytes);
        DS_StopZapis(saver, 2);
    }
    DS_Close(saver);
}

pid_t StartRecorder(const std::string& root, int experiments, int samples) {
    const pid_t child = fork();
    if (child == 0) {
        Record(root, experiments, samples);
        _exit(0);
    }
    return child;
}

std::set<std::string> ExperimentFolders(const std::string& root) {
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory() && entry.path().filename().string().rfind("Experiment.", 0) == 0)
            folders.insert(fs::canonical(entry.path()).string());
    return folders;
}

// The folder of every row, and how often it is listed; ADD_FAILURE for a row naming no folder.
std::map<std::string, int> ListedFolders(const std::string& root) {
    std::map<std::string, int> listed;
    if (!fs::exists(ContentsPath(root)))
        return listed;
    TDbfReader contents(ContentsPath(root));
    for (int row = 0; row < contents.RecordCount(); ++row) {
        const std::string folder = ExperimentFolder(root, row);
        if (!fs::is_directory(folder))
            ADD_FAILURE() << "row " << row + 1 << " names the missing folder " << folder;
        else
            ++listed[fs::canonical(folder).string()];
    }
    return listed;
}

TEST(RecorderProcesses, FourRecordersAtOnceGetOneRowPerFolder) {
    SetLocaleVariable("C");
    TScratchFolder root;
    const int rounds = 5, experiments = 3;
    for (int round = 0; round < rounds; ++round) {
        std::vector<pid_t> children;
        for (int i = 0; i < 4; ++i)
            children.push_back(StartRecorder(root.Path(), experiments, 200));
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
    const std::set<std::string> folders = ExperimentFolders(root.Path());
    EXPECT_EQ(folders.size(), size_t(rounds * 4 * experiments));
    std::map<std::string, int> expected;
    for (const std::string& folder : folders)
        expected[folder] = 1;
    EXPECT_EQ(ListedFolders(root.Path()), expected);
}

TEST(RecorderProcesses, AKilledRecorderLeavesAValidTable) {
    SetLocaleVariable("C");
    TScratchFolder root;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 30000);
    for (int run = 0; run < 40; ++run) {
        // Short experiments, so that the kill falls into starts and stops as often as into samples.
        const pid_t child = StartRecorder(root.Path(), 1000, 50);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Every row names its folder, none twice; the table reads whole (TDbfReader checks its sizes).
        for (const auto& [folder, count] : ListedFolders(root.Path()))
            ASSERT_EQ(count, 1) << folder << " after run " << run;
    }
    // The runs went on appending to the one table: no damaged table was ever moved aside.
    for (const auto& entry : fs::directory_iterator(root.Path()))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
    EXPECT_GT(ListedFolders(root.Path()).size(), 0u);
}

} // namespace
