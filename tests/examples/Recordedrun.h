// One recorded and streamed run of the acquisition simulator, shared by the checks of the end-to-end test.
//
// The run happens once per test program: 60 s (6 s at the small test size) of four channels at 5000
// samples per second (averaging 1) into a temporary archive, with a live client that receives the stream
// meanwhile. The expected table rows and event lines are worked out independently from the simulator's
// options and the archive's event rules, so the checks compare what is on disk with what the host asked for.
#pragma once

#include "Liveclient.h"
#include "Nexolinkapi.h"
#include "Simulator.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TExpectedRecording {
    std::vector<int64_t> sampleOfRow;        // the simulator's sample index for each table row
    std::map<int64_t, std::string> rowEvent; // table row -> its Event text
    std::vector<std::string> eventLines;     // the event list, in order
};

struct TRecordedRun {
    std::string skipReason; // set when the library lacks the exports the run needs
    bool withClient = false;
    TSimulator::TOptions options;
    TSimulator::TResult result;
    TLiveClient::TSummary client;
    bool clientConnected = false;
    std::string clientError;
    TExpectedRecording expected;

    // Runs the simulator (and the client, when the library has the connection exports) once.
    static const TRecordedRun& Get();
    // Where the library is (empty: by name beside the test, as on Windows).
    static std::string LibraryPath();
};

// The rows and events that a run with these options must leave in each channel's tables.
TExpectedRecording ExpectRecording(const TSimulator::TOptions& options);
