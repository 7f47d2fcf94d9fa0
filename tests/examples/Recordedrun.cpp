#include "Recordedrun.h"

#include "Testsize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#ifndef NX_LIBRARY_PATH
#define NX_LIBRARY_PATH ""
#endif

namespace fs = std::filesystem;

namespace {

// A port per run, so that parallel runs of the test rarely meet; the data port is 10 above, the next
// run's ports 20 further.
int TestPort() {
    return 20000 + static_cast<int>(std::random_device{}() % 500) * 20;
}

std::string Line(int number, const char* kind, double time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%s (%.4f)", number, kind, time);
    return text;
}

} // namespace

std::string TRecordedRun::LibraryPath() {
    return NX_LIBRARY_PATH;
}

// The data saver's rules, seen from the host: Start and Resume land on the next sample written, Pause,
// Click and End on the newest one; paused samples are not written. A later event on the same sample
// replaces the earlier text.
TExpectedRecording ExpectRecording(const TSimulator::TOptions& options) {
    TExpectedRecording expected;
    auto events = options.events.value_or(TSimulator::DefaultEvents(options.duration));
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    const double step = static_cast<double>(options.averaging) / options.rate;
    const auto samples = static_cast<int64_t>(std::llround(options.duration / step));
    int number = 1;
    int pendingNumber = number++;
    const char* pendingKind = "Start";
    bool paused = false;
    size_t next = 0;
    auto onNewest = [&](int eventNumber, const char* kind) {
        const int64_t row = static_cast<int64_t>(expected.sampleOfRow.size()) - 1;
        const double time = row < 0 ? 0.0 : expected.sampleOfRow[row] * step;
        expected.eventLines.push_back(Line(eventNumber, kind, time));
        if (row >= 0) {
            expected.rowEvent[row] = std::to_string(eventNumber) + "-" + kind;
        }
    };
    for (int64_t index = 0; index < samples; ++index) {
        for (; next < events.size() && events[next].time <= index * step; ++next) {
            switch (events[next].kind) {
            case TSimulator::TEventKind::Pause:
                if (!paused) {
                    onNewest(number++, "Pause");
                    paused = true;
                }
                break;
            case TSimulator::TEventKind::Resume:
                if (paused) {
                    pendingNumber = number++;
                    pendingKind = "Resume";
                    paused = false;
                }
                break;
            case TSimulator::TEventKind::Mark:
                onNewest(number++, "Click");
                break;
            }
        }
        if (paused) {
            continue;
        }
        expected.sampleOfRow.push_back(index);
        if (pendingKind != nullptr) {
            onNewest(pendingNumber, pendingKind);
            pendingKind = nullptr;
        }
    }
    onNewest(number, "End");
    return expected;
}

namespace {

// Removes the run's archive (some 80 MB) when the program ends, unless NX_KEEP_ARCHIVE is set.
struct TArchiveCleanup {
    std::string folder;
    ~TArchiveCleanup() {
        std::error_code error;
        if (!folder.empty() && std::getenv("NX_KEEP_ARCHIVE") == nullptr) {
            fs::remove_all(folder, error);
        }
    }
};

} // namespace

const TRecordedRun& TRecordedRun::Get() {
    static TArchiveCleanup cleanup;
    static const TRecordedRun run = [] {
        TRecordedRun made;
        TNexolinkApi api;
        if (!api.Load(LibraryPath()) || !api.HasSaver()) {
            made.skipReason = "Nexolink has no DS_ exports yet";
            return made;
        }
        made.withClient = api.HasServer() && api.HasClient();
        auto& options = made.options;
        options.archive =
            (fs::temp_directory_path() /
             ("nx-e2e-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count())))
                .string();
        cleanup.folder = options.archive;
        // The small size records a tenth of the time, with the events at the same fractions of it.
        options.duration = TTestSize::Pick(60.0, 6.0);
        options.rate = 5000;
        options.averaging = 1;
        options.comment = "End-to-end run";
        const double d = options.duration;
        options.events = std::vector<TSimulator::TEvent>{{TSimulator::TEventKind::Mark, 15 * d / 60},
                                                         {TSimulator::TEventKind::Pause, 30 * d / 60},
                                                         {TSimulator::TEventKind::Resume, 36 * d / 60},
                                                         {TSimulator::TEventKind::Mark, 48 * d / 60}};
        // Ten times real time: the disk writers keep up with ease, and the full run takes six seconds.
        options.speed = 10;
        options.port = made.withClient ? TestPort() : 0;
        options.waitClients = made.withClient ? 1 : 0;
        options.waitTimeout = 30;
        options.linger = 10;
        options.library = LibraryPath();

        TSimulator simulator(options);
        std::thread recording([&] { made.result = simulator.Run(); });
        if (made.withClient) {
            TLiveClient::TOptions clientOptions;
            clientOptions.port = options.port;
            clientOptions.connectTimeout = 20;
            clientOptions.library = LibraryPath();
            TLiveClient client(clientOptions);
            made.clientConnected = client.Connect() && client.Start();
            if (made.clientConnected) {
                client.WaitForEnd(120);
            } else {
                simulator.RequestStop();
            }
            client.Disconnect();
            made.clientError = client.Error();
            made.client = client.Summary();
        }
        recording.join();
        made.expected = ExpectRecording(options);
        return made;
    }();
    return run;
}
