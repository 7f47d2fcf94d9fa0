/*
 * Spreads the host's calls over four channel slots and keeps what belongs to the experiment as a
 * whole: its folders, its header and its contents row. A start builds the folder chain and stamps
 * the header; a sample goes to one slot, a pause, resume or operator event to every occupied one;
 * a stop collects the channels' summaries into the header and stores it as a row. Exceptions from
 * a channel's start or stop are caught per channel, so the others carry on.
 */
#include "Dsaver.h"

#include "Archivelayout.h"
#include "Archivenames.h"
#include "Cp1251.h"
#include "Folders.h"
#include "Localclock.h"
#include "Regional.h"

#include <cstdio>
#include <exception>

namespace {

// Texts stored in the archive are Windows-1251; a Linux host passes UTF-8.
std::string ArchiveText(const char* hostText) {
    if (hostText == nullptr)
        return {};
    return HostTextIsUtf8() ? TCp1251::FromUtf8(hostText) : std::string(hostText);
}

TDbfDate DateOf(const TLocalTime& time) {
    return {time.year, time.month, time.day};
}

} // namespace

// A null root becomes an empty string, which is refused only at the start, in MakeFolders.
TDSaver::TDSaver(const char* comment, const char* archiveRoot, const char* rateText, bool precisionSwitch,
                 bool trace)
    : precisionSwitch_(precisionSwitch), comment_(ArchiveText(comment)),
      archiveRoot_(archiveRoot != nullptr ? archiveRoot : ""), rateText_(ArchiveText(rateText)),
      trace_(trace) {}

// Channels hold a reference to this object, so they go first, while its members still exist. One
// that is still recording finishes its writer here, but no contents row is added.
TDSaver::~TDSaver() {
    for (auto& channel : channels_)
        channel.reset();
}

// The line is built whole and written with one call, then flushed so that it shows at once.
void TDSaver::Report(const char* method, const std::string& text) const {
    trace_.Write(method, text.c_str());
    const std::string line = std::string("Nexolink: ") + method + ": " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

int TDSaver::CreateChannel(int slot, const void* descriptor, double timeRange, double baseRange,
                           double speedRange, double powerRange, int averaging, float baseLimit) {
    if (slot < 1 || slot > 4)
        return -1;
    std::unique_ptr<TDSChannel>& channel = channels_[slot - 1];
    // Replacing a recording channel would end its recording half-way.
    if (channel && channel->Recording())
        return 1;
    // The new channel is complete before the old one is released, so an exception from its
    // constructor leaves the slot unchanged. The constructor reads the descriptor up to byte 6, so
    // it must not be null.
    channel =
        std::make_unique<TDSChannel>(*this, slot, static_cast<const unsigned char*>(descriptor), timeRange,
                                     baseRange, speedRange, powerRange, averaging, baseLimit);
    return 0;
}

bool TDSaver::MakeFolder(const std::string& path) {
    std::string reason;
    // The second look accepts a folder that someone else made between the first look and the
    // failed creation.
    if (FolderExists(path) || CreateFolder(path, &reason) || FolderExists(path))
        return true;
    Report("TDSaver::StartZapis", "cannot create the folder " + path + " (" + reason + "); not recording");
    return false;
}

// The experiment's number and folder are set only on success; after a failure they still name the
// previous experiment.
bool TDSaver::MakeFolders() {
    // An empty root would put the archive at the top of the file system.
    if (archiveRoot_.empty()) {
        Report("TDSaver::StartZapis", "no archive root was given; not recording");
        return false;
    }
    contentsPath_ = TArchiveNames::Join(archiveRoot_, TArchiveNames::ContentsFile);
    const TLocalTime now = LocalNow();
    monthFolder_ = TArchiveNames::Join(archiveRoot_, TArchiveNames::MonthFolder(now.year, now.month));
    if (!MakeFolder(monthFolder_))
        return false;
    dayFolder_ = TArchiveNames::Join(monthFolder_, TArchiveNames::DayFolder(now.day));
    if (!MakeFolder(dayFolder_))
        return false;
    // This number is only a first guess; the creation below decides. If 3 is found free but its
    // folder exists by then, 4 is tried next.
    int number = TArchiveNames::NextExperimentNumber(dayFolder_, FolderExists);
    std::string folder = TArchiveNames::Join(dayFolder_, TArchiveNames::ExperimentFolder(number));
    std::string reason;
    while (!CreateFolder(folder, &reason)) {
        // A failure without an existing folder is a real error, and counting on would never end.
        if (!FolderExists(folder)) {
            Report("TDSaver::StartZapis",
                   "cannot create the folder " + folder + " (" + reason + "); not recording");
            return false;
        }
        // Another recorder took this number meanwhile: the experiment folder is always a new one.
        folder = TArchiveNames::Join(dayFolder_, TArchiveNames::ExperimentFolder(++number));
    }
    experimentNumber_ = number;
    experimentFolder_ = folder;
    return true;
}

void TDSaver::StartZapis(int eventNumber) {
    // A start while the experiment records keeps its folder, so that the contents row at the stop names
    // the folder that holds the channels' files; channels not yet recording join it.
    bool recording = false;
    for (const auto& channel : channels_)
        recording = recording || (channel && channel->Recording());
    if (!recording) {
        if (!MakeFolders())
            return;
        const TLocalTime now = LocalNow();
        header_.DateStart = DateOf(now);
        header_.TimeStart[0] = now.hour;
        header_.TimeStart[1] = now.minute;
        header_.TimeStart[2] = now.second;
        // Set before any channel starts, so it holds even if all of them fail; the stop then finds
        // nothing written and adds no row.
        started_ = true;
    }
    for (auto& channel : channels_) {
        if (!channel)
            continue;
        try {
            // A channel that already records returns 1 and changes nothing, so the result needs no
            // check.
            channel->StartZapis(eventNumber);
        } catch (const std::exception& error) {
            Report("TDSaver::StartZapis", std::string(error.what()) + "; channel " +
                                              std::to_string(channel->Slot()) + " not recording");
        }
    }
}

int TDSaver::SaveToFile(int slot, const void* sample) {
    if (slot < 1 || slot > 4 || !channels_[slot - 1])
        return -1;
    // A channel that is not recording drops the sample, and the result is still 0.
    channels_[slot - 1]->AddSample(sample);
    return 0;
}

// The channel marks its newest sample at once, so the pause belongs to the last sample before it.
void TDSaver::PriostZapis(int eventNumber) {
    for (auto& channel : channels_)
        if (channel)
            channel->PriostZapis(eventNumber);
}

// Unlike a pause, a resume is held back by the channel until the next sample arrives and is
// recorded on that one.
void TDSaver::ProdolZapis(int eventNumber) {
    for (auto& channel : channels_)
        if (channel)
            channel->ProdolZapis(eventNumber);
}

void TDSaver::UstSobOperator(int eventNumber) {
    for (auto& channel : channels_)
        if (channel)
            channel->UstSobOperator(eventNumber);
}

void TDSaver::StopZapis(int eventNumber) {
    const TLocalTime now = LocalNow();
    header_.TimeStop[0] = now.hour;
    header_.TimeStop[1] = now.minute;
    header_.TimeStop[2] = now.second;
    int count = 0;
    int written = 0; // channels that recorded and whose files were all written at the stop
    for (int slot = 0; slot < 4; ++slot) {
        // Cleared first, so that an empty slot carries nothing over from the previous experiment.
        header_.slots[slot] = {};
        TDSChannel* channel = channels_[slot].get();
        if (channel == nullptr)
            continue;
        channel->Summary(header_.slots[slot]);
        // Read before the stop, which clears it; without this, a channel that never recorded would
        // count as written.
        const bool recording = channel->Recording();
        try {
            channel->StopZapis(eventNumber);
            written += recording;
        } catch (const std::exception& error) {
            Report("TDSaver::StopZapis", error.what());
        }
        // Counts every occupied slot, even one that failed. With channels in slots 1 and 3, of
        // which 3 never started, count is 2 and written is 1, so the row is stored with two
        // channels.
        ++count;
    }
    // Without a started experiment there is no folder for a contents row to name.
    if (!started_)
        return;
    // Cleared ahead of the early return below, so a second stop cannot enter the same experiment
    // again.
    started_ = false;
    // A row for a folder without one readable channel would list an experiment that cannot be opened.
    if (written == 0) {
        Report("TDSaver::StopZapis", "no channel of the experiment in " + experimentFolder_ +
                                         " could be written; the experiment is not entered in the contents "
                                         "table");
        return;
    }
    header_.KolDatch = count;
    header_.SkorostZap = rateText_.substr(0, TArchiveLayout::SkorostZapWidth);
    header_.NumberExp = experimentNumber_;
    // The folder is stored relative to the archive root, and like the comment it is cut to 255
    // bytes.
    header_.ImDirData = TArchiveNames::StoredRelative(archiveRoot_, experimentFolder_).substr(0, 255);
    header_.CommentExp = comment_.substr(0, 255);
    WriteContentsRow();
}

void TDSaver::WriteContentsRow() {
    const TDbfDate today = DateOf(LocalNow());
    // Exceptions from opening, writing or closing the table end here as a report; the channels'
    // files are already finished by then.
    try {
        TTableZag contents(contentsPath_, today,
                           [this](const std::string& text) { Report("TDSaver::StopZapis", text); });
        contents.WriteHeader(header_, today);
        contents.Close();
    } catch (const std::exception& error) {
        Report("TDSaver::StopZapis", std::string(error.what()) + "; the contents row is not written");
    }
}
