// What a host can see of its own recording once the data saver has stopped: the experiment's folder, its
// row in the contents table, each channel's event list and the rows of its data table.
//
// The DS_ exports return nothing at the stop; the library tells its failures on standard error. The host
// checks the archive itself, so that it can say for certain whether its experiment was recorded whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

class TRecordCheck {
public:
    // Notes the experiment folders that exist before the recording starts.
    explicit TRecordCheck(const std::string& archive);

    // Finds the folder that the data saver made for this run; called right after DS_StartZapis.
    void AfterStart();
    // The folder of this run; empty if none was made.
    const std::string& Folder() const { return folder_; }
    // What of the experiment is not on disk, in one sentence; empty if everything is. `slots` tells which
    // slots record, `rows` how many samples each was given.
    std::string Missing(const std::array<bool, 4>& slots, int64_t rows) const;

private:
    std::set<std::filesystem::path> Folders() const;
    bool Listed() const;

    std::string archive_;
    std::set<std::filesystem::path> before_;
    std::string folder_;
};
