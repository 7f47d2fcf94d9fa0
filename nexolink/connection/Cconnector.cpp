#include "Cconnector.h"

#include "Mainthread.h"
#include "Processid.h"
#include "Tracesink.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace {

constexpr int StreamTimeoutMs = 6000;
constexpr int ReplyWaitMs = 3000;
constexpr int LargestReply = 100;
constexpr int HandlerThreadWaitMs = 1000;

// The connector's identity: its address mixed with the process and a random value, so that connectors
// of different processes and runs differ even where their addresses are the same (a fixed memory
// layout). It is made unique among the live connectors of the process by counting on from it; 0 is left
// to the clients whose identifier the server could not read.
class TIdentities {
public:
    static int Claim(const void* object) {
        std::lock_guard guard(Lock());
        // The serial tells apart connectors that take the same address one after the other.
        static uint64_t serial = 0;
        uint32_t candidate = Mix(reinterpret_cast<uintptr_t>(object) + (++serial << 48));
        while (candidate == 0 || !Live().insert(candidate).second)
            ++candidate;
        return static_cast<int>(candidate);
    }
    static void Return(int identity) {
        std::lock_guard guard(Lock());
        Live().erase(static_cast<uint32_t>(identity));
    }

private:
    static uint32_t Mix(uint64_t address) {
        static const uint64_t salt = Salt();
        uint64_t value = address ^ salt;
        // The finaliser of SplitMix64: every input bit reaches every output bit.
        value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
        value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
        value ^= value >> 31;
        return static_cast<uint32_t>(value ^ (value >> 32));
    }
    // Drawn once per process: the process number, the clock and the system's random source.
    static uint64_t Salt() {
        uint64_t salt = static_cast<uint64_t>(CurrentProcessNumber()) << 32;
        salt ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        salt ^= static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) << 7;
        try {
            std::random_device device;
            salt ^= (static_cast<uint64_t>(device()) << 32) | device();
        } catch (...) {
            // Without a random source the process number and the clocks still tell runs apart.
        }
        return salt;
    }
    // Never destroyed: a connector may be closed while the process ends.
    static std::mutex& Lock() {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static std::set<uint32_t>& Live() {
        static auto* live = new std::set<uint32_t>;
        return *live;
    }
};

// Runs the main thread's queued calls while the main thread waits, so that a handler thread waiting in
// CC_Synchronize can finish.
void ServeMainThread() {
    if (IsMainThread())
        TMainThread::CheckSynchronize(0);
}

} // namespace

TCConnector::TCConnector(const char* host, int port, DataHandler handler, void* hostData, bool trace)
    : identity_(TIdentities::Claim(this)),
      dataConnection_(
          {[this] { ServerConnectD(); }, [this] { HandlerForReadingD(); }, [this] { ServerDisconnectD(); }}),
      requestPort_(port), dataPort_(port + 10), handler_(handler), hostData_(hostData), trace_(trace) {
    static constexpr const char* method = "TCConnector::TCConnector";
    std::memset(host_, 0, sizeof host_);
    if (host)
        std::strncpy(host_, host, sizeof host_ - 1);
    Trace(method, "(%d-%d). Создание сокета запросов", requestPort_);
    Trace(method, "(%d-%d). Создание сокета приема данных", dataPort_);
    queue_ = std::make_shared<TFrameQueue>();
    Trace(method, "(%d-%d). Создание потока ThreadForHandler", requestPort_);
    handlerThread_ =
        std::make_shared<TThreadForHandler>(requestPort_, identity_, trace, queue_, handler, hostData);
    handlerThread_->Start();
    Trace(method, "(%d-%d). Выход", requestPort_);
}

TCConnector::~TCConnector() {
    if (queue_)
        CloseConnector();
    TIdentities::Return(identity_);
}

void TCConnector::Trace(const char* method, const char* format, int port) const {
    trace_.Write(method, format, &port, &identity_);
}

void TCConnector::Trace(const char* method, const char* format, int port, int third) const {
    trace_.Write(method, format, &port, &identity_, &third);
}

// ---- the request connection ------------------------------------------------------------------------------

int TCConnector::OpenConnector() {
    static constexpr const char* method = "TCConnector::OpenConnector";
    Trace(method, "(%d-%d) Вход", requestPort_);
    Trace(method, "(%d-%d), Открытие сокета для обр запросов", requestPort_);
    requestConnection_ = TTcpConnection::Connect(host_, requestPort_);
    if (!requestConnection_) {
        Trace(method, "(%d-%d), Ошибка открытия сокета для обр запросов", requestPort_);
        return 1;
    }
    ServerConnectR();
    Trace(method, "(%d-%d), Открытие сокета для приема данных", dataPort_);
    if (!dataConnection_.StartConnect(host_, dataPort_)) {
        Trace(method, "(%d-%d), Ошибка открытия сокета для приема данных", dataPort_);
        return 1;
    }
    Trace(method, "(%d-%d) Выход", requestPort_);
    return 0;
}

void TCConnector::ServerConnectR() {
    Trace("TCConnector::ServerConnectR", "(%d-%d). Произошел коннект с сервером", requestPort_);
    if (SendClientIDR() == 0)
        requestReady_ = true;
}

int TCConnector::SendClientIDR() {
    static constexpr const char* method = "TCConnector::SendClientIDR";
    Trace(method, "(%d-%d), Передача идентификатора клиента", dataPort_);
    const int32_t identity = identity_;
    if (!requestConnection_->WriteAll(&identity, sizeof identity, StreamTimeoutMs)) {
        Trace(method, "(%d-%d), Ошибка при передаче ClientID", dataPort_);
        return 1;
    }
    Trace(method, "(%d-%d), Я (клиент) передал ClientID", dataPort_);
    Trace(method, "СC::SendClientIDR(%d-%d), Чтение ответа сервера", dataPort_);
    int32_t echo; // not compared with what was sent
    if (!requestConnection_->ReadExact(&echo, sizeof echo, StreamTimeoutMs)) {
        Trace(method, "(%d-%d), Ошибка при чтении ответа", dataPort_);
        return 1;
    }
    Trace(method, "(%d-%d), Прочитали ответ сервера", dataPort_);
    return 0;
}

void TCConnector::ServerDisconnectR() {
    static constexpr const char* method = "TCConnector::ServerDisconnectR";
    if (!requestReady_.exchange(false))
        Trace(method, "(%d-%d). Эхо дисконнекта ---------------------", requestPort_);
    else
        Trace(method, "(%d-%d). Произошел дисконнект с сервером", requestPort_);
}

int TCConnector::SendRequest(unsigned char request, unsigned char* reply, int* replyLength) {
    static constexpr const char* method = "TCConnector::SendRequest";
    Trace(method, "(%d-%d) Вход", requestPort_);
    if (!requestReady_) {
        Trace(method, "(%d-%d) Операция не выполнена из-за дисконнекта", requestPort_);
        return 1;
    }
    Trace(method, "(%d-%d), Посылка запроса(%d)", requestPort_, request);
    int result;
    if (!requestConnection_->WriteAll(&request, 1, StreamTimeoutMs)) {
        Trace(method, "(%d-%d), Ошибка посылки запроса", requestPort_);
        result = 1;
    } else {
        Trace(method, "(%d-%d) Ожидание ответа сервера", requestPort_);
        if (!requestConnection_->WaitForData(ReplyWaitMs)) {
            Trace(method, "(%d-%d) Ошибка чтения ответа-таймаут", requestPort_);
            result = 2;
        } else if (int got = requestConnection_->ReadOnce(reply, LargestReply, StreamTimeoutMs); got < 0) {
            Trace(method, "(%d-%d) Ошибка при чтении ответа", requestPort_);
            result = 1;
        } else {
            *replyLength = got; // 0 when the server has closed the connection
            Trace(method, "(%d-%d) Получен ответ сервера", requestPort_);
            result = 0;
        }
    }
    Trace(method, "(%d-%d) Выход", requestPort_);
    return result;
}

// ---- the data connection ---------------------------------------------------------------------------------

void TCConnector::ServerConnectD() {
    Trace("TCConnector::ServerConnectD", "(%d-%d). Произошел коннект с сервером", dataPort_);
    SendClientIDD();
}

void TCConnector::SendClientIDD() {
    static constexpr const char* method = "TCConnector::SendClientIDD";
    Trace(method, "(%d-%d), Передача идентификатора клиента", dataPort_);
    const int32_t identity = identity_;
    if (dataConnection_.Send(&identity, sizeof identity) == TTcpConnection::Failed) {
        Trace(method, "(%d-%d), Ошибка при передаче ClientID", dataPort_);
        return;
    }
    Trace(method, "(%d-%d), Я (клиент) передал ClientID", dataPort_);
    dataReady_ = true;
}

void TCConnector::HandlerForReadingD() {
    static constexpr const char* method = "TCConnector::HandlerForReadingD";
    if (!dataConnection_.Connected()) {
        Trace(method, "(%d-%d). Нет коннекта - выход", dataPort_);
        return;
    }
    // A receive of up to the buffer's room takes what has arrived, as many bytes as asking for the
    // readable count first would allow, with one system call less on every frame's way to the host; with
    // nothing there it still tells whether the peer has closed.
    const int received = dataConnection_.ReceiveNow(buffer_ + pending_, ReassemblySize - pending_);
    if (received == TTcpConnection::WouldBlock) {
        Trace(method, "(%d-%d). Нет прочитанных данных-2 - выход", dataPort_);
        return;
    }
    if (received == 0) {
        Trace(method, "(%d-%d). Нулевая длина ----------- выход", dataPort_);
        return;
    }
    if (received == TTcpConnection::Failed) {
        Trace(method, "СC::HandlerForReadingD(%d-%d), Ошибка чтения данных", dataPort_);
        return;
    }
    pending_ += received;
    if (!TakeFrames()) {
        // A frame that can never be completed: the stream cannot be followed any further.
        pending_ = 0;
        dataConnection_.Drop();
    }
}

bool TCConnector::TakeFrames() {
    int offset = 0;
    while (pending_ - offset >= 4) {
        int32_t length;
        std::memcpy(&length, buffer_ + offset, sizeof length);
        if (length < 0 || length > ReassemblySize - 4)
            return false;
        if (pending_ - offset < length + 4)
            break;
        // Out of memory loses this frame only.
        if (TSharedFrame* frame = TSharedFrame::Copy(buffer_ + offset + 4, length))
            queue_->Append(frame);
        offset += length + 4;
    }
    if (offset > 0) {
        std::memmove(buffer_, buffer_ + offset, static_cast<size_t>(pending_ - offset));
        pending_ -= offset;
    }
    return true;
}

void TCConnector::ServerDisconnectD() {
    static constexpr const char* method = "TCConnector::ServerDisconnectD";
    if (!dataReady_.exchange(false))
        return;
    Trace(method, "(%d-%d). Произошел дисконнект с сервером", dataPort_);
    if (closing_)
        return;
    Trace(method, "(%d-%d). Сигнал о разрыве связи по инициативе сервера", requestPort_);
    if (!handler_)
        return;
    trace_.Write(method, "Нет доступа к сети DataHandler!=NULL");
    static const unsigned char notice[3] = {51, 1, 0};
    try {
        handler_(hostData_, notice, sizeof notice);
    } catch (...) {
        // The event thread must survive the host's error.
        TraceSinkWrite("TCConnector::ServerDisconnectD: DataHandler raised an error");
    }
}

// ---- closing ---------------------------------------------------------------------------------------------

int TCConnector::CloseConnector() {
    static constexpr const char* method = "TCConnector::CloseConnector";
    Trace(method, "(%d-%d) Вход", requestPort_);
    queue_->InstantlyCompletion();
    ServeMainThread();
    Trace(method, "(%d-%d), Ожидание конца потока ThreadForHandler", requestPort_);
    if (handlerThread_->WaitFor(HandlerThreadWaitMs, ServeMainThread))
        Trace(method, "(%d-%d), Поток ThreadForHandler остановлен", requestPort_);
    else
        Trace(method, "(%d-%d), Не удалось остановить поток ThreadForHandler", requestPort_);
    handlerThread_->Release();
    handlerThread_.reset();
    closing_ = true;
    Trace(method, "(%d-%d) Закрытие сокета для обработки запросов", requestPort_);
    if (requestConnection_) {
        requestConnection_.reset();
        ServerDisconnectR();
    }
    Trace(method, "(%d-%d) Закрытие сокета для приема данных", dataPort_);
    dataConnection_.Close(ServeMainThread);
    queue_.reset();
    Trace(method, "(%d-%d) Выход", requestPort_);
    return 0;
}
