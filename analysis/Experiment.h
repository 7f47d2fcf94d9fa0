// One experiment of an archive: its contents row and its channels.
#pragma once

#include "Channel.h"
#include "Channeldata.h"

#include <memory>
#include <string>
#include <vector>

class TExperiment {
public:
    // The experiment of a contents row; reads every channel's event list.
    TExperiment(const std::string& root, const TExperimentInfo& info);

    // Entry `entry` (1-based, as `Archive` lists them) of the archive at root. TArchiveError naming the
    // contents table when there is no such entry.
    static std::unique_ptr<TExperiment> Open(const std::string& root, int entry);
    // The experiment in that folder: the archive root is the folder three levels up (month, day,
    // experiment), and its contents table must list the folder. TArchiveError naming the folder otherwise.
    static std::unique_ptr<TExperiment> OpenFolder(const std::string& folder);

    const std::string& Root() const { return root_; }
    const TExperimentInfo& Info() const { return info_; }
    std::vector<TChannel>& Channels() { return channels_; }
    const std::vector<TChannel>& Channels() const { return channels_; }
    // The channel of slot 1..4, nullptr if the experiment has none there.
    TChannel* Channel(int slot);

private:
    std::string root_;
    TExperimentInfo info_;
    std::vector<TChannel> channels_;
};
