/*
 * Runs a simulated acquisition in one pass: check the options, load the library, open the archive
 * and the server, record, end the live stream, close. Run drives these steps on the caller's
 * thread, while client requests enter through OnRequest as callbacks from the library. The two
 * sides share sequence_ under sendLock_, clients_ under clientsLock_, the two callbacks under
 * messageLock_, and the atomics state_, time_ and stopRequested_. Each sample is computed once per
 * slot and goes both to the data saver and to the live stream, but a pause holds back only the
 * saver.
 */
#include "Simulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The experiment folders under an archive root: root/MMM-YY/Ddd/Experiment.NNN.
std::set<fs::path> ExperimentFolders(const fs::path& root) {
    std::set<fs::path> folders;
    std::error_code error;
    // The error_code overloads turn a missing root, or a plain file where a folder is expected,
    // into an empty range, so such entries are passed over.
    for (const auto& month : fs::directory_iterator(root, error)) {
        for (const auto& day : fs::directory_iterator(month.path(), error)) {
            for (const auto& experiment : fs::directory_iterator(day.path(), error)) {
                // rfind with position 0 can match only at the start, which makes this a prefix
                // test.
                if (experiment.path().filename().string().rfind("Experiment.", 0) == 0) {
                    folders.insert(experiment.path());
                }
            }
        }
    }
    return folders;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. The
// parsers rely on this to reject stray commas, since an empty word matches none of their keywords.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // With no comma left, comma is npos and the count is larger than what remains, so substr
        // takes the rest of the text.
        parts.push_back(text.substr(from, comma - from));
        if (comma == std::string::npos) {
            return parts;
        }
        from = comma + 1;
    }
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

// For a run of 30 s this gives a mark at 7.5 s, a pause at 15 s, a resume at 18 s and a mark at 24
// s.
std::vector<TSimulator::TEvent> TSimulator::DefaultEvents(double duration) {
    return {{TEventKind::Mark, 0.25 * duration},
            {TEventKind::Pause, 0.5 * duration},
            {TEventKind::Resume, 0.6 * duration},
            {TEventKind::Mark, 0.8 * duration}};
}

// Writes slots only on success, so a caller keeps its earlier choice when the text is refused.
bool TSimulator::ParseSlots(const std::string& text, std::array<Live::TKind, 4>& slots) {
    constexpr std::array<Live::TKind, 4> alternating{Live::Torque, Live::Force, Live::Torque, Live::Force};
    // A single digit is a count of slots to fill from slot 1: "2" gives torque, force, none, none.
    // Any other digit falls through to the word parser, which refuses it.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') {
        const int count = text[0] - '0';
        for (int slot = 0; slot < 4; ++slot) {
            slots[slot] = slot < count ? alternating[slot] : Live::NoSensor;
        }
        return true;
    }
    const auto words = Split(text);
    if (words.size() > 4) {
        return false;
    }
    // Slots beyond the last word, and those given as "-", keep the zero value. The test for a
    // sensor below therefore needs NoSensor to be that zero value.
    std::array<Live::TKind, 4> parsed{};
    bool any = false;
    for (size_t slot = 0; slot < words.size(); ++slot) {
        if (words[slot] == "torque") {
            parsed[slot] = Live::Torque;
        } else if (words[slot] == "force") {
            parsed[slot] = Live::Force;
        } else if (words[slot] != "-") {
            return false;
        }
        any = any || parsed[slot] != Live::NoSensor;
    }
    // A list such as "-,-" is well formed but names no sensor, so it is refused like a malformed
    // one.
    if (any) {
        slots = parsed;
    }
    return any;
}

// Collects into a local list and assigns it at the end, so a bad word in the middle leaves events
// as it was. Order is not checked here; Prepare sorts by time.
bool TSimulator::ParseEvents(const std::string& text, std::vector<TEvent>& events) {
    std::vector<TEvent> parsed;
    if (text != "none") {
        for (const auto& word : Split(text)) {
            const size_t at = word.find('@');
            if (at == std::string::npos) {
                return false;
            }
            const std::string name = word.substr(0, at);
            const std::string time = word.substr(at + 1);
            char* end = nullptr;
            const double seconds = std::strtod(time.c_str(), &end);
            // strtod stops at the first character it can't use, so "5s" leaves end on the "s" and
            // is refused. The negated comparison refuses NaN as well as negative times.
            if (time.empty() || *end != '\0' || !(seconds >= 0)) {
                return false;
            }
            if (name == "pause") {
                parsed.push_back({TEventKind::Pause, seconds});
            } else if (name == "resume") {
                parsed.push_back({TEventKind::Resume, seconds});
            } else if (name == "mark") {
                parsed.push_back({TEventKind::Mark, seconds});
            } else {
                return false;
            }
        }
    }
    events = parsed;
    return true;
}

TSimulator::TSimulator(TOptions options) : options_(std::move(options)) {}

// Run has normally called Finish already; this call covers a simulator destroyed without that, for
// instance after an exception. It runs before the members go, so the models' descriptors outlive
// the saver that points to them.
TSimulator::~TSimulator() {
    Finish();
}

// Called from Run's thread and from request callbacks, hence the lock, which Report shares so that
// the two callbacks never overlap. The mutex is not recursive: a callback must not lead back into
// Message or Report.
void TSimulator::Message(const std::string& text) {
    std::lock_guard lock(messageLock_);
    if (onMessage) {
        onMessage(text);
    }
}

void TSimulator::Report(const TProgress& progress) {
    std::lock_guard lock(messageLock_);
    if (onProgress) {
        onProgress(progress);
    }
}

TSimulator::TResult TSimulator::Run() {
    TResult result;
    if (!Prepare(result)) {
        Finish();
        return result;
    }
    WaitForClients();
    // Taken after the wait and right before recording, so that the comparison afterwards picks out
    // the folder this run added. Should several be new, the last in path order is reported.
    const auto before = ExperimentFolders(options_.archive);
    Record(result);
    for (const auto& folder : ExperimentFolders(options_.archive)) {
        if (before.count(folder) == 0) {
            result.experimentFolder = folder.string();
        }
    }
    // The end record must follow the last sample and come before Linger, because clients can
    // finish only once they have it.
    SendEndOfStream();
    Linger(result);
    Finish();
    // Also reached after a requested stop, and when no new folder was found; the caller checks
    // experimentFolder for that.
    result.ok = true;
    return result;
}

// Returns false with result.error set at the first step that fails. Handles already created stay
// in saver_ and server_, and Run calls Finish to close them.
bool TSimulator::Prepare(TResult& result) {
    if (options_.rate <= 0 || options_.averaging <= 0 || options_.duration <= 0) {
        result.error = "rate, averaging factor and duration must be above 0";
        return false;
    }
    if (options_.rate > 99999) {
        result.error = "the archive keeps the rate in five digits: at most 99999 samples per second";
        return false;
    }
    if (!api_.Load(options_.library)) {
        result.error = "cannot load Nexolink: " + api_.Error();
        return false;
    }
    // The server exports are demanded only if a port is set, so with port 0 a library without them
    // will do. The list of missing names is filtered by the same condition.
    if (!api_.HasSaver() || (options_.port != 0 && !api_.HasServer())) {
        result.error = "the loaded Nexolink lacks exports the simulator needs";
        for (const auto& name : api_.Missing()) {
            if (name.rfind("DS_", 0) == 0 || (options_.port != 0 && name.rfind("SC_", 0) == 0)) {
                result.error += " " + name;
            }
        }
        return false;
    }
    // The data saver expects the archive root to exist already.
    std::error_code error;
    // The error code is not looked at: what counts is whether a directory is there afterwards, be
    // it new or old.
    fs::create_directories(options_.archive, error);
    if (!fs::is_directory(options_.archive)) {
        result.error = "cannot create the archive folder " + options_.archive;
        return false;
    }
    events_ = options_.events.value_or(DefaultEvents(options_.duration));
    // ApplyEvents walks the list once from front to back, so it must be in time order. The stable
    // sort keeps events of equal time as given: "pause@5,resume@5" stays a pause followed by a
    // resume.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const TEvent& a, const TEvent& b) { return a.time < b.time; });
    const std::string rateText = std::to_string(options_.rate);
    saver_ = api_.DS_CreateDSaver(options_.comment.c_str(), options_.archive.c_str(), rateText.c_str(), 1,
                                  options_.trace);
    if (saver_ == nullptr) {
        result.error = "DS_CreateDSaver failed";
        return false;
    }
    // Index slot - 1 belongs to slot 1 to 4. Slots without a sensor stay null, which is how Record
    // knows to skip them.
    models_.resize(4);
    for (int slot = 1; slot <= 4; ++slot) {
        const Live::TKind kind = options_.slots[slot - 1];
        if (kind == Live::NoSensor) {
            continue;
        }
        auto model = std::make_unique<TSensorModel>(kind, slot, options_.duration);
        api_.DS_CreateChannel(saver_, slot, model->Descriptor(), options_.duration, model->BaseRange(),
                              model->SpeedRange(), model->PowerRange(), options_.averaging,
                              model->BaseLimit());
        // Moving the unique_ptr leaves the model itself where it is on the heap, so the descriptor
        // pointer handed to the saver stays valid.
        models_[slot - 1] = std::move(model);
    }
    if (options_.port != 0) {
        // Comes last, when the saver and the models are ready. server_ is set before the connector
        // is opened, because Answer passes it on when a request arrives.
        server_ = api_.SC_CreateConnector(options_.port, &TSimulator::OnRequest, this, options_.trace);
        if (server_ == nullptr) {
            result.error = "SC_CreateConnector failed";
            return false;
        }
        api_.SC_OpenConnector(server_);
        Message("serving live data on port " + std::to_string(options_.port) + " (data port " +
                std::to_string(options_.port + 10) + ")");
    }
    return true;
}

int TSimulator::ActiveClients() const {
    return server_ != nullptr ? api_.SC_GetActiveClientCount(server_) : 0;
}

// Returns when enough clients are active, the timeout has passed or a stop is requested; recording
// follows in each case, even with too few clients.
void TSimulator::WaitForClients() {
    if (server_ == nullptr || options_.waitClients <= 0) {
        return;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(options_.waitTimeout);
    while (ActiveClients() < options_.waitClients && Clock::now() < deadline && !stopRequested_) {
        Report({0, options_.duration, 0, Live::Waiting, ActiveClients()});
        Sleep(0.05);
    }
}

// Walks sample time from 0 in steps of averaging / rate. With rate 1000, averaging 10 and 30 s the
// step is 0.01 s and there are 3000 samples per slot.
void TSimulator::Record(TResult& result) {
    const double step = static_cast<double>(options_.averaging) / options_.rate;
    const auto samples = static_cast<int64_t>(std::llround(options_.duration / step));
    // Pace in slices of about 10 ms of sample time, so that sleeping costs little.
    const int64_t slice = std::max<int64_t>(1, static_cast<int64_t>(0.01 / step));
    unsigned char record[TSensorModel::SampleSize];
    int eventNumber = 1;
    size_t nextEvent = 0;
    bool paused = false;
    // The start takes event number 1 and each later event the next. With the default events the
    // marks, pause and resume take 2 to 5 and the stop takes 6.
    api_.DS_StartZapis(saver_, eventNumber++);
    state_ = Live::Recording;
    const auto started = Clock::now();
    auto reported = started;
    for (int64_t index = 0; index < samples && !stopRequested_; ++index) {
        const double time = index * step;
        // Must come before the samples of this index, so that a pause or resume due now already
        // applies to them.
        ApplyEvents(time, nextEvent, eventNumber, paused);
        for (int slot = 1; slot <= 4; ++slot) {
            const auto& model = models_[slot - 1];
            if (!model) {
                continue;
            }
            const auto values = model->Values(index, time);
            if (!paused) {
                TSensorModel::PackSample(time, values, record);
                api_.DS_SaveToFile(saver_, slot, record);
            }
            // Outside the pause test: live clients go on receiving samples while the recording is
            // paused. That is why recordsSent can exceed the samples recorded over all channels.
            SendLive(slot, time, values);
        }
        if (!paused) {
            ++result.samplesPerChannel;
        }
        time_ = time;
        if (index % slice == 0) {
            if (options_.speed > 0) {
                // Sleeps until a point counted from the start, not for a fixed span, so delays
                // don't add up and a late loop catches up. At speed 2, sample time 10 s is due 5 s
                // after the start.
                std::this_thread::sleep_until(started +
                                              std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(time / options_.speed)));
            }
            if (Clock::now() - reported > std::chrono::milliseconds(250)) {
                reported = Clock::now();
                Report({time, options_.duration, result.samplesPerChannel,
                        static_cast<Live::TState>(state_.load()), ActiveClients()});
            }
        }
    }
    api_.DS_StopZapis(saver_, eventNumber);
    state_ = Live::Finished;
    Report({time_, options_.duration, result.samplesPerChannel, Live::Finished, ActiveClients()});
    // sequence_ is a plain integer that request callbacks read too, so it is read under its lock.
    // Without a server it stays 0.
    std::lock_guard lock(sendLock_);
    result.recordsSent = sequence_;
}

// Events fall due at the first sample at or after their time; a pause lands on the sample before it,
// a resume on the first sample after it, as the data saver places them.
void TSimulator::ApplyEvents(double time, size_t& next, int& eventNumber, bool& paused) {
    // Applies everything due in one go, since several events may fall between two samples.
    while (next < events_.size() && events_[next].time <= time) {
        switch (events_[next].kind) {
        case TEventKind::Pause:
            // A pause while paused, or a resume while recording, is skipped without using up an
            // event number, so the numbers given to the saver have no gaps.
            if (!paused) {
                api_.DS_PriostZapis(saver_, eventNumber++);
                paused = true;
                state_ = Live::Paused;
            }
            break;
        case TEventKind::Resume:
            if (paused) {
                api_.DS_ProdolZapis(saver_, eventNumber++);
                paused = false;
                state_ = Live::Recording;
            }
            break;
        case TEventKind::Mark:
            api_.DS_UstSobOperator(saver_, eventNumber++);
            break;
        }
        ++next;
    }
}

void TSimulator::SendLive(int slot, double time, const TSensorModel::TValues& values) {
    if (server_ == nullptr) {
        return;
    }
    Live::TRecord live{0, slot, time, values.base, values.speed, values.power, values.temperature};
    unsigned char bytes[Live::RecordSize];
    // Numbering and sending share one lock, so records leave in the order of their numbers and a
    // client can detect a loss by a gap.
    std::lock_guard lock(sendLock_);
    live.sequence = sequence_++;
    Live::Encode(live, bytes);
    api_.SC_SendDataWithBlocking(server_, bytes, Live::RecordSize);
}

void TSimulator::SendEndOfStream() {
    if (server_ == nullptr) {
        return;
    }
    unsigned char bytes[Live::RecordSize];
    std::lock_guard lock(sendLock_);
    // Carries sequence_ without advancing it. After samples 0 to 499 the end record has number
    // 500, which is also the count of samples sent.
    Live::TRecord end{sequence_, Live::EndSlot, time_, 0, 0, 0, 0};
    Live::Encode(end, bytes);
    api_.SC_SendDataWithBlocking(server_, bytes, Live::RecordSize);
    // A block leaves the server only once the next record no longer fits; one block of padding after
    // the end record guarantees that.
    Live::TRecord padding{sequence_, Live::PaddingSlot, 0, 0, 0, 0, 0};
    Live::Encode(padding, bytes);
    for (int i = 0; i < Live::RecordsPerBlock; ++i) {
        api_.SC_SendDataWithBlocking(server_, bytes, Live::RecordSize);
    }
}

// Serves on until every client that takes the stream has it all: such a client says so by STOP or by
// disconnecting once the end record has arrived, and while it is still taking the backlog it sends a
// request now and then (Liveprotocol.h). The linger is the ceiling for a client not heard from since
// the end: it stopped reading, and the simulator gives up on it.
void TSimulator::Linger(TResult& result) {
    const auto ended = Clock::now();
    const auto ceiling =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.linger));
    while (true) {
        std::vector<int> gaveUp;
        bool waiting = false;
        {
            std::lock_guard lock(clientsLock_);
            const auto now = Clock::now();
            for (auto& [id, client] : clients_) {
                if (!client.taking) {
                    continue;
                }
                // Silence is counted from the end of the stream or the client's last request,
                // whichever is later. With a linger of 10 s, a client last heard 4 s after the end
                // is given up at 14 s.
                if (now - std::max(client.heard, ended) < ceiling) {
                    waiting = true;
                    continue;
                }
                // Clearing the flag makes sure the client is reported once and no longer holds up
                // the loop, unless it sends Start again.
                client.taking = false;
                gaveUp.push_back(id);
            }
        }
        // Done after clientsLock_ is released, so request callbacks aren't held up while the
        // message is delivered.
        for (int id : gaveUp) {
            char text[120];
            std::snprintf(text, sizeof text, "gave up on client %d: not heard from for %g s after the end",
                          id, options_.linger);
            Message(text);
            result.gaveUpOn.push_back(id);
        }
        if (!waiting) {
            return;
        }
        Sleep(0.05);
    }
}

// Clearing each pointer after closing lets this run again without harm, from Run and then from the
// destructor.
void TSimulator::Finish() {
    if (server_ != nullptr) {
        api_.SC_CloseConnector(server_);
        server_ = nullptr;
    }
    if (saver_ != nullptr) {
        api_.DS_Close(saver_);
        saver_ = nullptr;
    }
}

void NX_CALL TSimulator::OnRequest(int clientId, void* self, const unsigned char* request, int requestLength,
                                   unsigned char* reply, int* replyLength) {
    *replyLength = 0;
    if (requestLength < 1) {
        return;
    }
    // self is the pointer given to SC_CreateConnector. The client is noted before the answer, so a
    // Start counts for Linger before the client is activated.
    static_cast<TSimulator*>(self)->Heard(clientId, request[0]);
    static_cast<TSimulator*>(self)->Answer(clientId, request[0], reply, replyLength);
}

void TSimulator::Heard(int clientId, unsigned char request) {
    std::lock_guard lock(clientsLock_);
    // Creates the entry on a client's first request. Any request or notice renews heard, but only
    // Start, Stop and notice 51 change taking.
    TClientState& client = clients_[clientId];
    client.heard = Clock::now();
    if (request == Live::Start) {
        client.taking = true;
    } else if (request == Live::Stop || request == 51) {
        client.taking = false; // 51: the library's notice that the client's request side has ended
    }
}

void TSimulator::Answer(int clientId, unsigned char request, unsigned char* reply, int* replyLength) {
    switch (request) {
    case 50: // the library's notices; their replies are discarded
        Message("client " + std::to_string(clientId) + " connected");
        return;
    case 51:
        Message("client " + std::to_string(clientId) + " disconnected");
        return;
    case Live::Info: {
        Live::PutInt(reply, Live::Version);
        Live::PutInt(reply + 4, options_.rate);
        Live::PutInt(reply + 8, options_.averaging);
        Live::PutInt(reply + 12, Live::RecordSize);
        for (int slot = 0; slot < 4; ++slot) {
            // Four single bytes, one per slot, at offsets 16 to 19, between the integers at 0 to
            // 15 and the state at 20.
            reply[16 + slot] = options_.slots[slot];
        }
        Live::PutInt(reply + 20, state_);
        *replyLength = Live::InfoSize;
        return;
    }
    case Live::Start: {
        // Under the send lock: no record goes out between the activation and reading the sequence.
        std::lock_guard lock(sendLock_);
        api_.SC_ClientStart(server_, clientId);
        // If this replies 500, the first record the client gets is number 500. Message below takes
        // messageLock_ inside sendLock_, so nothing may take the two the other way round.
        Live::PutInt(reply, sequence_);
        *replyLength = 4;
        Message("client " + std::to_string(clientId) + " receives from record " + std::to_string(sequence_));
        return;
    }
    case Live::Stop:
        Live::PutInt(reply, api_.SC_ClientStop(server_, clientId));
        *replyLength = 4;
        return;
    case Live::Status: {
        // The lock is for sequence_; state_ and time_ are atomics and may change between the
        // reads.
        std::lock_guard lock(sendLock_);
        Live::PutInt(reply, state_);
        Live::PutInt(reply + 4, sequence_);
        Live::PutDouble(reply + 8, time_);
        *replyLength = Live::StatusSize;
        return;
    }
    default:
        reply[0] = Live::Unknown;
        *replyLength = 1;
        return;
    }
}
