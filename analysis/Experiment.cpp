/*
 * Finds an experiment's contents row, by entry number or by folder, and builds a channel for each
 * sensor in it. Both ways read the whole contents table first and then construct from the matching
 * row, which loads the event lists; an unreadable list therefore fails the opening.
 */
#include "Experiment.h"

#include "Archiveerror.h"
#include "Archivesource.h"

#include <filesystem>

namespace fs = std::filesystem;

TExperiment::TExperiment(const std::string& root, const TExperimentInfo& info) : root_(root), info_(info) {
    for (const TSensorSlot& sensor : info_.sensors)
        channels_.emplace_back(info_.folder, sensor, info_.rate);
}

std::unique_ptr<TExperiment> TExperiment::Open(const std::string& root, int entry) {
    const std::vector<TExperimentInfo> rows = TArchiveSource::ReadContents(root);
    // Matched by the entry field and not by index, since deleted records leave gaps in the
    // numbering.
    for (const TExperimentInfo& info : rows)
        if (info.entry == entry)
            return std::make_unique<TExperiment>(root, info);
    throw TArchiveError(TArchiveSource::ContentsPath(root), "no experiment number " + std::to_string(entry) +
                                                                " (the archive lists " +
                                                                std::to_string(rows.size()) + ")");
}

std::unique_ptr<TExperiment> TExperiment::OpenFolder(const std::string& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw TArchiveError(folder, "no such experiment folder");
    // Made absolute first, so that a relative path such as "." has real parents to climb: /a/m/d/e
    // leads to the root /a.
    const fs::path absolute = fs::weakly_canonical(fs::absolute(folder));
    const fs::path root = absolute.parent_path().parent_path().parent_path();
    if (!fs::exists(root / "Contents.dbf", error))
        throw TArchiveError(folder, "not an experiment folder: no Contents.dbf three levels up");
    for (const TExperimentInfo& info : TArchiveSource::ReadContents(root.string()))
        if (fs::equivalent(info.folder, absolute, error))
            return std::make_unique<TExperiment>(root.string(), info);
    throw TArchiveError(folder, "the archive's contents table does not list this experiment");
}

// The pointer refers into channels_ and holds only while that vector is not resized.
TChannel* TExperiment::Channel(int slot) {
    for (TChannel& channel : channels_)
        if (channel.Slot() == slot)
            return &channel;
    return nullptr;
}
