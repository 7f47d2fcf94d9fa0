// liveclient: watches the acquisition simulator's live stream (see README.md).
#include "Commandline.h"
#include "Liveclient.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

// Set by the signal handler and read by main's loop. The client object doesn't see it, so an
// interrupt takes effect only when the current wait returns.
std::atomic<bool> interrupted{false};
std::string program = "liveclient";

extern "C" void OnInterrupt(int) {
    interrupted = true;
}

// Follows "Usage: PROGRAM".
const char* Usage = R"( [options]
Connects to the acquisition simulator, starts its live stream and shows the records per channel.
Ends when the stream ends, the server drops the link, the time is up, or on Ctrl-C.
  --host NAME            the simulator's host (127.0.0.1)
  --port P               its request port; the data port is P+10 (7300)
  --seconds SEC          stop after this many seconds; 0 runs until the stream ends (0)
  --connect-timeout SEC  keep trying to connect for this long (10)
  --library PATH         the Nexolink library to load (by name: libNexolink.so.1 / Nexolink.dll)
  --trace                the library's trace lines
  --quiet                only the summary
Exit code: 0 every record arrived (or stopped early without a loss), 1 records were lost, 2 no link.
)";

// The switch has no default, so a compiler can warn when a new kind is added. NoSensor and values
// outside the enum share the final return.
const char* KindName(Live::TKind kind) {
    switch (kind) {
    case Live::Torque:
        return "torque, speed, power";
    case Live::Force:
        return "force";
    case Live::NoSensor:
        break;
    }
    return "none";
}

// Fills options for the client, while seconds and quiet go straight to main, which does the timing
// and the printing itself. Returns false once the errors and the usage text are printed.
bool Parse(int argc, char** argv, TLiveClient::TOptions& options, double& seconds, bool& quiet) {
    TCommandLine line(argc, argv);
    std::string option;
    while (line.Next(option)) {
        if (option == "--host") {
            options.host = line.Text(option);
        } else if (option == "--port") {
            options.port = line.Integer(option);
        } else if (option == "--seconds") {
            seconds = line.Number(option);
        } else if (option == "--connect-timeout") {
            options.connectTimeout = line.Number(option);
        } else if (option == "--library") {
            options.library = line.Text(option);
        } else if (option == "--trace") {
            options.trace = true;
        } else if (option == "--quiet") {
            quiet = true;
        } else if (option == "--help" || option == "-h") {
            std::cout << "Usage: " << program << Usage;
            // Leaves at once with code 0, before any connection is tried.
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

void ShowInfo(const TLiveClient::TInfo& info) {
    std::printf("Simulator: %d samples per second, averaging %d\n", info.rate, info.averaging);
    // Slots count from 0 in the array but from 1 on screen, the same numbers the simulator uses
    // for its channels.
    for (int slot = 0; slot < 4; ++slot) {
        if (info.slots[slot] != Live::NoSensor) {
            std::printf("  channel %d: %s\n", slot + 1, KindName(info.slots[slot]));
        }
    }
}

// One line per channel: records so far, records per second since the last line, the newest values.
void ShowRates(const TLiveClient::TSummary& now, const TLiveClient::TSummary& before, double seconds) {
    for (int slot = 0; slot < 4; ++slot) {
        // A channel that has delivered nothing yet has no newest values to show.
        if (now.perSlot[slot] == 0) {
            continue;
        }
        const auto& last = now.last[slot];
        // The rate is the growth since the previous summary over the measured interval: from 11000
        // to 11500 records in 0.5 s gives 1000/s. The caller must pass an interval above 0.
        std::printf("  ch%d %10lld records %8.0f/s  t=%9.4f s  value %10.2f", slot + 1,
                    static_cast<long long>(now.perSlot[slot]),
                    (now.perSlot[slot] - before.perSlot[slot]) / seconds, last.time, last.base);
        // Leaves out two columns that would hold only zeros, as for a channel without speed and
        // power.
        if (last.speed != 0 || last.power != 0) {
            std::printf("  speed %7.1f  power %9.1f", last.speed, last.power);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Prints the totals and turns them into the exit code. stoppedEarly tells a run cut short by the
// user or the time limit from one whose stream ended.
int Report(const TLiveClient::TSummary& summary, bool stoppedEarly) {
    std::printf("Received %lld records", static_cast<long long>(summary.received));
    // Both sequence numbers are optional: the first is unset if no record came, the second if the
    // end record wasn't seen. Each must be tested before it is dereferenced.
    if (summary.firstSequence) {
        std::printf(" from record %d", *summary.firstSequence);
    }
    if (summary.endSequence) {
        std::printf(" to the end of the stream (record %d)", *summary.endSequence);
    }
    std::printf("; %lld missing, %lld out of order, %lld bad frames%s\n",
                static_cast<long long>(summary.missing), static_cast<long long>(summary.outOfOrder),
                static_cast<long long>(summary.badFrames),
                summary.dropped ? "; the server dropped the link" : "");
    if (summary.Complete()) {
        std::printf("Every record arrived.\n");
        return 0;
    }
    const bool lossless = summary.missing == 0 && summary.outOfOrder == 0 && summary.badFrames == 0;
    // An early stop can't be complete but may still be lossless: stopped after 5 s with nothing
    // missing gives 0, with 3 records missing it gives 1. A stream that ended without being
    // complete gives 1 even if no loss was counted.
    return stoppedEarly && lossless ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    program = TCommandLine::ProgramName(argv[0]);
    TLiveClient::TOptions options;
    double seconds = 0;
    bool quiet = false;
    if (!Parse(argc, argv, options, seconds, quiet)) {
        // Code 2 covers each failure before the stream runs: bad options, no connection, or a
        // start that is refused.
        return 2;
    }
    // Installed before connecting, so Ctrl-C during the attempt no longer kills the program; the
    // flag is seen at the loop below, which is then skipped.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    TLiveClient client(options);
    if (!client.Connect()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), client.Error().c_str());
        return 2;
    }
    if (!quiet) {
        // The description is a convenience: if it can't be had, the stream is started all the
        // same.
        if (const auto info = client.Info()) {
            ShowInfo(*info);
        }
    }
    if (!client.Start()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), client.Error().c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    // The baseline for the first rates, so that the first line counts only what arrives after this
    // point.
    auto before = client.Summary();
    auto shown = started;
    bool ended = false;
    while (!ended && !interrupted) {
        // Waits in steps of a second, which sets the pace of the display and how soon an interrupt
        // or the time limit is noticed.
        ended = client.WaitForEnd(1.0);
        const auto now = client.Summary();
        // Measured instead of taken as 1 s, because the wait returns sooner when the stream ends
        // and the last rates would come out too low.
        const std::chrono::duration<double> interval = Clock::now() - shown;
        shown = Clock::now();
        if (!quiet) {
            ShowRates(now, before, interval.count());
        }
        before = now;
        const std::chrono::duration<double> elapsed = Clock::now() - started;
        // Zero means no limit. The check comes once per pass, so a limit of 2.5 s is acted on at
        // about 3 s.
        if (seconds > 0 && elapsed.count() >= seconds) {
            break;
        }
    }
    client.Disconnect();
    // The summary is read again after disconnecting, so it includes records that arrived since the
    // last pass. ended is false after both an interrupt and the time limit, and Report treats the
    // two alike.
    return Report(client.Summary(), !ended);
}
