// The commands of `arx`, each a function of the parsed options that writes its output and returns the
// process's exit code.
#pragma once

#include "Experiment.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Exit codes, as `arx --help` documents them.
enum TArxExit {
    ExitOk = 0,
    ExitFindings = 1, // check: the data has findings
    ExitUsage = 2,    // bad arguments, or no such experiment or channel
    ExitArchive = 3,  // the archive cannot be read: a missing or damaged file
    ExitOutput = 4,   // the output file cannot be written
};

// A bad argument: exit code 2, the message on standard error.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TArxOptions {
    std::vector<std::string> target; // ARCHIVE; or EXPERIMENT: its folder, or ARCHIVE and entry number
    int channel = 0;                 // 0: every channel
    std::optional<double> from, to;
    bool segments = false;
    bool json = false;
    bool csv = false;
    std::string format = "csv";
    std::string output;
};

class TArxCommands {
public:
    // progress: show progress on err (standard error is a terminal).
    TArxCommands(std::ostream& out, std::ostream& err, bool progress);

    int List(const TArxOptions& options);
    int Show(const TArxOptions& options);
    int Stats(const TArxOptions& options);
    int Check(const TArxOptions& options);
    int Export(const TArxOptions& options);

    // The experiment the target names: a folder, or an archive root and an entry number.
    static std::unique_ptr<TExperiment> OpenExperiment(const std::vector<std::string>& target);

private:
    std::vector<TChannel*> Channels(TExperiment& experiment, int slot) const;
    TTableSource::TProgress Progress(const TChannel& channel) const;

    std::ostream& out_;
    std::ostream& err_;
    bool progress_;
};
