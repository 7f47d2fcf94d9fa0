// arx: the archive outside the viewer. Lists experiments, shows them, computes statistics, checks the data
// and exports it.
#include "Archiveerror.h"
#include "Arxcommands.h"
#include "Terminal.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace {

// Printed under the help by app.footer; its exit codes repeat the values of TArxExit, so the two
// must change together.
const char* const Footer =
    R"(An EXPERIMENT is named by its folder (ARCHIVE/MMM-YY/Ddd/Experiment.NNN) or by the
archive and the number that "arx list ARCHIVE" shows in its first column (ARCHIVE 3).

Exit status:
  0  done; for check: no findings
  1  check: the data has findings
  2  bad arguments, or no such experiment or channel
  3  the archive cannot be read: a missing or damaged file
  4  the output file cannot be written (nothing is left half written))";

// The target is one word or two: "ARCHIVE/MMM-YY/Ddd/Experiment.001" gives a vector of one,
// "ARCHIVE 3" a vector of two, and OpenExperiment tells them apart. A third word is a parse error.
void AddTarget(CLI::App* command, TArxOptions& options, const char* what) {
    command->add_option("target", options.target, what)
        ->required()
        ->expected(1, 2)
        ->type_name("FOLDER | ARCHIVE NUMBER");
}

// The range check applies only to a value that is given, so "--channel 0" is refused while the
// default 0, every channel, stays in place when the option is left out.
void AddChannel(CLI::App* command, TArxOptions& options) {
    command->add_option("--channel", options.channel, "only the channel of this slot (1..4)")
        ->check(CLI::Range(1, 4));
}

// Both bounds are std::optional: one that is not given stays empty, which keeps "--from 0"
// distinct from no lower bound.
void AddRange(CLI::App* command, TArxOptions& options) {
    command->add_option("--from", options.from, "rows from this time on (seconds)");
    command->add_option("--to", options.to, "rows up to this time (seconds)");
}

} // namespace

// Binds every subcommand to one TArxOptions, parses, runs the chosen command and turns whatever it
// throws into an exit code.
int main(int argc, char** argv) {
    // Named here, so that the usage lines say "arx" wherever the program lies.
    CLI::App app{"arx: lists, shows, checks and exports the experiments of a measurement archive", "arx"};
    app.footer(Footer);
    // The two literals are joined at compile time, so NX_VERSION must be a macro that expands to a
    // string literal.
    app.set_version_flag("--version", "arx " NX_VERSION);
    // Every subcommand's options in one text: the manual page is made from it.
    app.set_help_all_flag("--help-all", "Print the help of every subcommand and exit");
    // Exactly one subcommand must be given; this is what lets all of them share one options
    // object, and lets the dispatch below end without a test.
    app.require_subcommand(1);
    TArxOptions options;

    CLI::App* list = app.add_subcommand("list", "the experiments of an archive, one a line");
    list->add_option("archive", options.target, "the archive root, the folder of Contents.dbf")->required();
    list->add_flag("--json", options.json, "as JSON");

    CLI::App* show = app.add_subcommand("show", "an experiment's header, channels, sensors and events");
    AddTarget(show, options, "EXPERIMENT");
    show->add_flag("--json", options.json, "as JSON");

    CLI::App* stats =
        app.add_subcommand("stats", "statistics of every quantity, for a time range or per segment");
    AddTarget(stats, options, "EXPERIMENT");
    AddChannel(stats, options);
    AddRange(stats, options);
    stats->add_flag("--segments", options.segments, "one entry per segment between consecutive events");
    stats->add_flag("--json", options.json, "as JSON");
    // The name "--json" is looked up at once among the options already added, so that flag has to
    // be registered before this line.
    stats->add_flag("--csv", options.csv, "as CSV, one line per quantity")->excludes("--json");

    CLI::App* check =
        app.add_subcommand("check", "the data-quality check of an experiment or a whole archive");
    AddTarget(check, options, "an EXPERIMENT, or an ARCHIVE to check all its experiments");
    check->add_flag("--json", options.json, "as JSON");

    CLI::App* exportCommand =
        app.add_subcommand("export", "a channel's rows (CSV) or the experiment (HDF5) to a file");
    AddTarget(exportCommand, options, "EXPERIMENT");
    exportCommand->add_option("--format", options.format, "csv or hdf5")
        ->check(CLI::IsMember({"csv", "hdf5"}));
    AddChannel(exportCommand, options);
    AddRange(exportCommand, options);
    exportCommand->add_option("-o,--output", options.output, "the file to write")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // The help and version requests are exceptions derived from ParseError; caught after it,
        // they would end with exit code 2 instead of 0.
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // Called for the message it prints; its return value is CLI11's own error number, which
        // the documented 2 replaces.
        app.exit(error);
        return ExitUsage;
    }

    TArxCommands commands(std::cout, std::cerr, TTerminal::ErrorIsTerminal());
    try {
        if (*list)
            return commands.List(options);
        if (*show)
            return commands.Show(options);
        if (*stats)
            return commands.Stats(options);
        if (*check)
            return commands.Check(options);
        // Neither of the four above, so the subcommand is export.
        return commands.Export(options);
    } catch (const TUsageError& error) {
        std::cerr << "arx: " << error.what() << "\n";
        return ExitUsage;
    } catch (const TArchiveError& error) {
        std::cerr << "arx: " << error.what() << "\n";
        // The same exception type reports reading and writing; the file it names decides. With "-o
        // out.csv", an error about "out.csv" gives 4 and one about a data table 3.
        return error.File() == options.output ? ExitOutput : ExitArchive;
    } catch (const std::exception& error) {
        std::cerr << "arx: " << error.what() << "\n";
        return ExitArchive;
    }
}
