// TDSaver: records one experiment at a time of up to four channels into the archive.
//
// Start makes the month, day and experiment folders below the archive root and starts each channel;
// samples and events go to the channels; stop ends each channel and appends the experiment's row to
// "Contents.dbf". The host calls one data saver from one thread at a time.
#pragma once

#include "Dschannel.h"
#include "Tablezag.h"
#include "Tracelog.h"

#include <memory>
#include <string>

class TDSaver {
public:
    // comment and rateText come as the host passes texts (UTF-8 on Linux, Windows-1251 on Windows).
    TDSaver(const char* comment, const char* archiveRoot, const char* rateText, bool precisionSwitch,
            bool trace);
    virtual ~TDSaver();
    TDSaver(const TDSaver&) = delete;
    TDSaver& operator=(const TDSaver&) = delete;

    // 0 created; -1 slot outside 1..4; 1 the slot's channel is recording (it is kept). A slot's channel
    // that is not recording is replaced.
    int CreateChannel(int slot, const void* descriptor, double timeRange, double baseRange, double speedRange,
                      double powerRange, int averaging, float baseLimit);
    // Makes the experiment's folders and starts every channel. A folder that cannot be made, or a channel
    // whose table cannot be created, is reported (standard error and trace) and leaves those channels
    // not recording.
    void StartZapis(int eventNumber);
    // 0 handed to the slot's channel; -1 slot outside 1..4 or without a channel.
    int SaveToFile(int slot, const void* sample);
    void PriostZapis(int eventNumber);
    void ProdolZapis(int eventNumber);
    void UstSobOperator(int eventNumber);
    // Ends every channel and appends the contents row. Without a started experiment it does nothing.
    void StopZapis(int eventNumber);

    const std::string& ExperimentFolder() const { return experimentFolder_; }
    bool PrecisionSwitch() const { return precisionSwitch_; }
    bool TraceEnabled() const { return trace_.Enabled(); }

private:
    bool MakeFolders();
    bool MakeFolder(const std::string& path);
    void WriteContentsRow();
    // A failure the exports have no result code for: one line on standard error and a trace line.
    void Report(const char* method, const std::string& text) const;

    TExperimentHeader header_;
    int experimentNumber_ = 0;
    bool precisionSwitch_;
    std::string comment_;
    std::string archiveRoot_;
    std::string rateText_;
    TTraceLog trace_;
    std::unique_ptr<TDSChannel> channels_[4];
    std::string contentsPath_;
    std::string monthFolder_;
    std::string dayFolder_;
    std::string experimentFolder_;
    bool started_ = false; // an experiment folder was made and not yet stopped
};
