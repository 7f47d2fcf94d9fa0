// The analysis's one way into the contents table and the event lists: everything it reads of them goes
// through here, on the archive's own readers.
#pragma once

#include "Channeldata.h"

#include <string>
#include <vector>

class TArchiveSource {
public:
    // The rows of "Contents.dbf" in the archive root, deleted rows left out. TArchiveError naming the file
    // when it is missing or damaged.
    static std::vector<TExperimentInfo> ReadContents(const std::string& root);

    // The event list of a channel, each event's row corrected for the rows that pauses did not store:
    // the row follows from the event's time, the recording rate and the averaging factor, less the rows
    // of every pause before it, counted from the first event's row. TArchiveError naming the file when it
    // cannot be read or a line has no number.
    static std::vector<TChannelEvent> ReadEvents(const std::string& path, int rate, int averaging);

    // The files of channel slot n inside an experiment folder.
    static std::string DataTablePath(const std::string& folder, int slot);
    static std::string EventListPath(const std::string& folder, int slot);
    static std::string ContentsPath(const std::string& root);
    // "Start", "End", "Pause", "Resume", "Click"; "" for any other kind.
    static std::string KindName(int kind);
};
