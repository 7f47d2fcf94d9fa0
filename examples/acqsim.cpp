// acqsim: the acquisition simulator's command line (see README.md).
#include "Commandline.h"
#include "Simulator.h"

#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

// A signal handler receives no user data, so it finds the simulator through this pointer. Null
// means there is nothing to stop.
TSimulator* running = nullptr;
std::string program = "acqsim";

// Only sets the stop flag. Run notices it in its loops and then goes through the usual end: stop
// event, end record, linger and close.
extern "C" void OnInterrupt(int) {
    if (running != nullptr) {
        running->RequestStop();
    }
}

// Follows "Usage: PROGRAM".
const char* Usage = R"( [options]
Records a simulated experiment into an archive through Nexolink and serves it live.
  --archive DIR       archive root, created when missing (archive)
  --duration SEC      seconds of sample time (30)
  --rate N            samples per second (1000)
  --averaging N       averaging factor: one recorded sample every N/rate seconds (1)
  --channels LIST     4, or one of torque, force, - per slot: torque,force,-,force (4)
  --events LIST       none, or pause@SEC,resume@SEC,mark@SEC,... (mark, pause, resume, mark
                      at 1/4, 1/2, 6/10 and 4/5 of the duration)
  --comment TEXT      the experiment's comment
  --port P            request port of the live server, data port P+10; 0 serves none (7300)
  --speed X           sample seconds per wall-clock second; 0 as fast as possible (1)
  --wait-clients N    wait for N clients to start their stream before recording (0)
  --wait-timeout SEC  how long to wait for them (30)
  --linger SEC        at the end, how long to wait for a client that has stopped reading (10)
  --library PATH      the Nexolink library to load (by name: libNexolink.so.1 / Nexolink.dll)
  --trace             the library's trace lines (to standard error, or NEXOLINK_TRACE)
  --quiet             no progress line
)";

// The progress line pads the name to 20 columns; the longest, "waiting for clients", has 19. A
// longer name would shift the columns after it.
const char* StateName(Live::TState state) {
    switch (state) {
    case Live::Waiting:
        return "waiting for clients";
    case Live::Recording:
        return "recording";
    case Live::Paused:
        return "paused";
    case Live::Finished:
        return "finished";
    }
    // The state is cast from an integer on its way here, so a value outside the four names gives
    // an empty text.
    return "";
}

// Options not given keep the defaults already in options. Errors are gathered in line and reported
// once after the loop, together with the usage text; false tells main to exit.
bool Parse(int argc, char** argv, TSimulator::TOptions& options, bool& quiet) {
    TCommandLine line(argc, argv);
    std::string option;
    while (line.Next(option)) {
        if (option == "--archive") {
            options.archive = line.Text(option);
        } else if (option == "--duration") {
            options.duration = line.Number(option);
        } else if (option == "--rate") {
            options.rate = line.Integer(option);
        } else if (option == "--averaging") {
            options.averaging = line.Integer(option);
        } else if (option == "--channels") {
            // ParseSlots leaves options.slots alone when it refuses the text.
            if (!TSimulator::ParseSlots(line.Text(option), options.slots)) {
                line.Fail("--channels: expected 1 to 4, or torque, force or - per slot");
            }
        } else if (option == "--events") {
            std::vector<TSimulator::TEvent> events;
            if (!TSimulator::ParseEvents(line.Text(option), events)) {
                line.Fail("--events: expected none, or pause@SEC,resume@SEC,mark@SEC");
            }
            // Assigning even an empty list sets the optional. So "none" means no events at all,
            // whereas leaving the option out gives the default events.
            options.events = events;
        } else if (option == "--comment") {
            options.comment = line.Text(option);
        } else if (option == "--port") {
            options.port = line.Integer(option);
        } else if (option == "--speed") {
            options.speed = line.Number(option);
        } else if (option == "--wait-clients") {
            options.waitClients = line.Integer(option);
        } else if (option == "--wait-timeout") {
            options.waitTimeout = line.Number(option);
        } else if (option == "--linger") {
            options.linger = line.Number(option);
        } else if (option == "--library") {
            options.library = line.Text(option);
        } else if (option == "--trace") {
            options.trace = true;
        } else if (option == "--quiet") {
            quiet = true;
        } else if (option == "--help" || option == "-h") {
            // Help ends the program with code 0 as soon as it is met, so options after it are not
            // looked at.
            std::cout << "Usage: " << program << Usage;
            std::exit(0);
        } else {
            line.Fail("unknown option " + option);
        }
    }
    if (line.Failed()) {
        std::cerr << program << ": " << line.Error() << "\n"
                  << "Usage: " << program << Usage;
    }
    return !line.Failed();
}

} // namespace

int main(int argc, char** argv) {
    // Set before Parse, which prints the name in its error and usage texts.
    program = TCommandLine::ProgramName(argv[0]);
    TSimulator::TOptions options;
    bool quiet = false;
    if (!Parse(argc, argv, options, quiet)) {
        // Exit code 2 stands for a bad command line, 1 for a run that failed or whose folder
        // wasn't found.
        return 2;
    }
    // The simulator gets its own copy; options is needed again below to name the archive in an
    // error.
    TSimulator simulator(options);
    bool progressShown = false;
    if (!quiet) {
        // Without this callback, as under --quiet, progressShown stays false and no closing line
        // break is printed.
        simulator.onProgress = [&progressShown](const TSimulator::TProgress& progress) {
            progressShown = true;
            // The carriage return goes back to the start of the line and the fixed widths
            // overwrite the previous text, so the progress stays on one line. The missing line
            // break is also why stdout must be flushed.
            std::printf("\r%7.1f / %.1f s  %-20s %9lld samples per channel  %d client(s) ", progress.time,
                        progress.duration, StateName(progress.state),
                        static_cast<long long>(progress.samples), progress.clients);
            std::fflush(stdout);
        };
    }
    simulator.onMessage = [quiet](const std::string& text) {
        // With a progress line on screen, the message returns to its start and is padded to 78
        // columns to cover what was there; the next progress report then begins on a fresh line.
        // Under --quiet there is nothing to cover.
        std::printf(quiet ? "%s\n" : "\r%-78s\n", text.c_str());
        std::fflush(stdout);
    };
    // The callbacks and this pointer are set before the handlers are installed and the run starts,
    // so an early interrupt already finds the simulator.
    running = &simulator;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const auto result = simulator.Run();
    // A signal arriving from here on does nothing, rather than reaching a simulator that is about
    // to be destroyed.
    running = nullptr;
    if (progressShown) {
        std::printf("\n"); // ends the progress line
    }
    // A run ended early by a signal still has ok set, so it goes on to the summary like a full
    // one.
    if (!result.ok) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), result.error.c_str());
        return 1;
    }
    std::printf("Recorded %lld samples per channel, sent %lld live records.\n",
                static_cast<long long>(result.samplesPerChannel), static_cast<long long>(result.recordsSent));
    // The run itself succeeded here, but no new experiment folder turned up in the archive. The
    // summary has already been printed, so the counts are still shown.
    if (result.experimentFolder.empty()) {
        std::fprintf(stderr, "%s: the experiment's folder was not found in %s\n", program.c_str(),
                     options.archive.c_str());
        return 1;
    }
    if (!result.notWritten.empty()) {
        std::fprintf(stderr, "%s: the experiment in %s was not recorded whole: %s\n", program.c_str(),
                     result.experimentFolder.c_str(), result.notWritten.c_str());
        return 3;
    }
    std::printf("Experiment: %s\n", result.experimentFolder.c_str());
    return 0;
}
