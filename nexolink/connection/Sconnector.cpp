#include "Sconnector.h"

#include "Dotoutput.h"
#include "Dotrequest.h"
#include "Mainthread.h"
#include "Tracesink.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int QueueCapacity = 4092;
constexpr int IdTimeoutMs = 6000;
constexpr int RequestThreadWaitMs = 500;
constexpr int DataThreadWaitMs = 1000;
constexpr int NoticeReplySpace = 300; // the host is promised 12 bytes; more room costs nothing
constexpr unsigned char Connected = 50;
constexpr unsigned char Disconnect = 51;

// The room each block is made with: the queue's pending storage, which a block of the capacity fits.
constexpr int BlockStorage = 5000;

// The most bytes a client's queue may hold before the client is dropped: NEXOLINK_CLIENT_QUEUE_LIMIT, a
// positive number of bytes, or 64 MiB.
size_t ClientQueueLimit() {
    constexpr size_t Default = size_t{64} << 20;
    const char* setting = std::getenv("NEXOLINK_CLIENT_QUEUE_LIMIT");
    if (!setting || !*setting)
        return Default;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(setting, &end, 10);
    if (*end != '\0' || value == 0 || setting[0] == '-')
        return Default;
    return static_cast<size_t>(std::min<unsigned long long>(value, SIZE_MAX));
}

// True if the peer of a connection that the server never reads has closed it. What the peer sent is
// skipped; a bounded look keeps a flooding peer from holding the caller up.
bool PeerHasGone(TTcpConnection& connection) {
    unsigned char discard[4096];
    for (int look = 0; look < 16 && connection.Connected() && connection.WaitForData(0); ++look)
        if (connection.ReceiveNow(discard, sizeof discard) <= 0)
            break;
    return !connection.Connected();
}

// Ends a thread that the connector lets go of: joined if it ended, else it runs on by itself.
void ReleaseThread(const std::shared_ptr<TServerClientThread>& thread) {
    if (thread)
        thread->Release();
}

} // namespace

TSConnector::TSConnector(int port, RequestHandler handler, void* hostData, bool trace)
    : requestListener_([this](std::unique_ptr<TTcpConnection> c) { GetSystemThreadR(std::move(c)); }),
      dataListener_([this](std::unique_ptr<TTcpConnection> c) { GetSystemThreadD(std::move(c)); }),
      requestPort_(port), dataPort_(port + 10), handler_(handler), hostData_(hostData), trace_(trace),
      queueLimit_(ClientQueueLimit()), fanout_(QueueCapacity, BlockStorage) {
    fanout_.SetQueueLimit(queueLimit_);
    Trace("TSConnector::TSConnector", "(%d). Создание сокета обработки запросов", requestPort_);
    Trace("TSConnector::TSConnector", "(%d). Создание сокета передачи данных", dataPort_);
}

TSConnector::~TSConnector() {
    if (!closed_)
        CloseConnector();
}

void TSConnector::Trace(const char* method, const char* format) const {
    trace_.Write(method, format);
}

void TSConnector::Trace(const char* method, const char* format, int first) const {
    trace_.Write(method, format, &first);
}

void TSConnector::Trace(const char* method, const char* format, int first, int second) const {
    trace_.Write(method, format, &first, &second);
}

void TSConnector::Trace(const char* method, const char* format, int first, int second, int third) const {
    trace_.Write(method, format, &first, &second, &third);
}

// ---- listening ---------------------------------------------------------------------------------------

int TSConnector::OpenConnector() {
    std::lock_guard guard(lock_);
    closed_ = false;
    static constexpr const char* method = "TSConnector::OpenConnector";
    Trace(method, "(%d) Открытие сокета обработки запросов", requestPort_);
    const bool requestOpen = requestListener_.Open(requestPort_);
    Trace(method, "(%d) Открытие сокета передачи данных", dataPort_);
    const bool dataOpen = dataListener_.Open(dataPort_);
    for (auto [open, port] : {std::pair{requestOpen, requestPort_}, std::pair{dataOpen, dataPort_}}) {
        if (!open)
            ReportListenFailure(port);
    }
    return requestOpen && dataOpen ? 0 : 1;
}

// A port that cannot be listened on goes to the trace log when the switch is on and, as the library's
// other failures, to standard error as one line, whatever the switch.
void TSConnector::ReportListenFailure(int port) const {
    static constexpr const char* method = "TSConnector::OpenConnector";
    static constexpr const char* format = "(%d) Не удалось открыть порт для прослушивания";
    Trace(method, format, port);
    char text[120];
    std::snprintf(text, sizeof text, format, port);
    const std::string line = std::string("Nexolink: ") + method + ": " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool TSConnector::ReceiveClientID(TTcpConnection& connection, int& clientId) {
    Trace("TSConnector::ReceiveClientID", "(%d), Чтение ID клиента", requestPort_);
    int32_t received = 0;
    if (!connection.ReadExact(&received, sizeof received, IdTimeoutMs))
        return false;
    clientId = received;
    Trace("TSConnector::ReceiveClientID", "(%d), Прочитали ID клиента %d", requestPort_, clientId);
    return true;
}

void TSConnector::SendClientID(TTcpConnection& connection, int clientId) {
    static constexpr const char* method = "TSConnector::SendClientID";
    Trace(method, "(%d), Передача идентификатора клиента %d", requestPort_, clientId);
    const int32_t echo = clientId;
    if (connection.WriteAll(&echo, sizeof echo, IdTimeoutMs))
        Trace(method, "(%d), ClientID передано %d", requestPort_, clientId);
    else
        Trace(method, "(%d), Ошибка при передаче ClientID=%d", requestPort_, clientId);
}

void TSConnector::GetSystemThreadR(std::unique_ptr<TTcpConnection> connection) {
    static constexpr const char* method = "TSConnector::GetSystemThreadR";
    Trace(method, "(%d) Обработчик события OnGetThread-R Вход.", requestPort_);
    // The identifier is read before the lock is taken: a client slow to send it holds up its own
    // registration only, never the other clients' requests and data. A client whose identifier does not
    // arrive is registered under 0.
    int clientId = 0;
    ReceiveClientID(*connection, clientId);
    TClientRecord* replaced = nullptr;
    {
        std::lock_guard guard(lock_);
        std::shared_ptr<TFrameQueue> queue;
        Trace(method, "(%d) Создание потока обработки запросов для %d", requestPort_, clientId);
        TTcpConnection& link = *connection;
        std::shared_ptr<TDOTRequest> thread;
        try {
            queue = std::make_shared<TFrameQueue>();
            thread = std::make_shared<TDOTRequest>(
                clientId, std::move(connection), *this,
                [this](TServerClientThread& t) { SystemThreadStartR(t); },
                [this](TServerClientThread& t) { SystemThreadEndR(t); });
            auto record = std::make_unique<TClientRecord>();
            record->queue = queue;
            record->requestThread = thread;
            record->clientId = clientId;
            clients_.push_back(std::move(record));
            thread->Start();
        } catch (const std::exception&) {
            if (thread)
                Remove(FindByRequestThread(*thread));
            Trace(method, "(%d) Не удалось создать поток обработки запросов для %d", requestPort_, clientId);
            thread.reset();
        }
        if (thread) {
            Trace(method, "(%d) Создание записи описания клиента %d", requestPort_, clientId);
            // A client of the same identifier whose request side has ended is gone: the new connection
            // is that client now, and the old record no longer answers to the identifier.
            replaced = FindEnded(clientId);
            if (replaced)
                MarkClosing(*replaced);
            SendClientID(link, clientId);
        }
    }
    if (replaced)
        Retire(*replaced);
    Trace(method, "(%d) Выход", requestPort_);
}

void TSConnector::GetSystemThreadD(std::unique_ptr<TTcpConnection> connection) {
    static constexpr const char* method = "TSConnector::GetSystemThreadD";
    Trace(method, "(%d) Обработчик события OnGetThread-D Вход.", dataPort_);
    // Read without the lock, as on the request listener.
    int clientId = 0;
    // A connection closed right after its identifier belongs to a client that has gone already: bound
    // to a live client of the same identifier, its thread would take that client's records.
    const bool received = ReceiveClientID(*connection, clientId) && !PeerHasGone(*connection);
    {
        std::lock_guard guard(lock_);
        TClientRecord* record = received ? FindClient(clientId) : nullptr;
        if (!record) {
            Trace(method, "(%d) Клиент не найден %d", dataPort_, clientId);
            KeepIdle(std::move(connection));
        } else {
            Trace(method, "(%d) Клиент найден %d", dataPort_, clientId);
            Trace(method, "(%d) Создание потока передачи данных для %d", dataPort_, clientId);
            try {
                auto thread = std::make_shared<TDOTOutput>(
                    clientId, std::move(connection), record->queue, *this,
                    [this](TServerClientThread& t) { SystemThreadStartD(t); },
                    [this](TServerClientThread& t) { SystemThreadEndD(t); });
                // A later data connection of the same client replaces the thread; the old one serves on.
                if (record->dataThread)
                    strayThreads_.push_back(std::move(record->dataThread));
                record->dataThread = thread;
                thread->Start();
            } catch (const std::exception&) {
                Trace(method, "(%d) Не удалось создать поток передачи данных для %d", dataPort_, clientId);
            }
        }
    }
    Trace(method, "(%d) Выход", dataPort_);
}

void TSConnector::KeepIdle(std::unique_ptr<TTcpConnection> connection) {
    // The new connection is looked at with the others: one whose peer has already gone is not kept.
    if (connection)
        idleConnections_.push_back(std::move(connection));
    ForgetGoneIdle();
}

void TSConnector::ForgetGoneIdle() {
    // Forget idle connections whose peers have gone, so that clients that come and go cost nothing.
    // What they send is never read otherwise; a bounded look keeps a flooding peer from holding the lock.
    std::erase_if(idleConnections_,
                  [](const std::unique_ptr<TTcpConnection>& idle) { return PeerHasGone(*idle); });
}

// ---- the client threads' notifications ------------------------------------------------------------------

void TSConnector::NotifyHost(int clientId, unsigned char notice) {
    if (!handler_)
        return;
    unsigned char reply[NoticeReplySpace];
    int replyLength = 0;
    handler_(clientId, hostData_, &notice, 1, reply, &replyLength);
}

void TSConnector::SystemThreadStartR(TServerClientThread& thread) {
    static constexpr const char* method = "TSConnector::SystemThreadStartR";
    std::lock_guard guard(lock_);
    TClientRecord* record = FindByRequestThread(thread);
    if (!record) {
        Trace(method, "(%d) Клиент не найден", requestPort_);
        return;
    }
    Trace(method, "(%d) Клиент %d найден", requestPort_, record->clientId);
    Trace(method, "(%d-%d). Передача хандлеру сообщения об установлении связи", requestPort_,
          record->clientId);
    NotifyHost(record->clientId, Connected);
}

void TSConnector::SystemThreadEndR(TServerClientThread& thread) {
    static constexpr const char* method = "TSConnector::SystemThreadEndR";
    Trace(method, "(%d) Событие OnThreadEnd-R вход", requestPort_);
    {
        std::lock_guard guard(lock_);
        if (TClientRecord* record = FindByRequestThread(thread)) {
            const int clientId = record->clientId;
            Deactivate(*record);
            record->ended = true;
            Trace(method, "(%d) Клиент найден и приостановлен %d", requestPort_, clientId);
            Trace(method, "(%d) Список данных очищен для клиента %d", requestPort_, clientId);
            Trace(method, "(%d-%d). Передача хандлеру сообщения о разрыве связи", requestPort_, clientId);
            NotifyHost(clientId, Disconnect);
        } else {
            Trace(method, "(%d) Клиент не найден", requestPort_);
        }
    }
    Trace(method, "(%d) выход", requestPort_);
}

void TSConnector::SystemThreadStartD(TServerClientThread& thread) {
    std::lock_guard guard(lock_);
    if (TClientRecord* record = FindByDataThread(thread))
        Trace("TSConnector::SystemThreadStartD", "(%d) Клиент %d найден", dataPort_, record->clientId);
    else
        Trace("TSConnector::SystemThreadStartD", "(%d) Клиент не найден", dataPort_);
}

void TSConnector::SystemThreadEndD(TServerClientThread& thread) {
    static constexpr const char* method = "TSConnector::SystemThreadEndD";
    Trace(method, "(%d) Событие OnThreadEnd-D вход", dataPort_);
    {
        std::lock_guard guard(lock_);
        if (TClientRecord* record = FindByDataThread(thread))
            Trace(method, "(%d) Найден клиент %d - хозяин потока", dataPort_, record->clientId);
        else
            Trace(method, "(%d) Клиент не найден", dataPort_);
    }
    Trace(method, "(%d) выход", dataPort_);
}

// ---- the client list -------------------------------------------------------------------------------------

TSConnector::TClientRecord* TSConnector::FindClient(int clientId) {
    // A live client of the identifier before one whose request side has ended.
    TClientRecord* ended = nullptr;
    for (auto& record : clients_) {
        if (record->clientId != clientId || record->closing)
            continue;
        if (!record->ended)
            return record.get();
        if (!ended)
            ended = record.get();
    }
    return ended;
}

TSConnector::TClientRecord* TSConnector::FindEnded(int clientId) {
    for (auto& record : clients_)
        if (record->clientId == clientId && !record->closing && record->ended)
            return record.get();
    return nullptr;
}

TSConnector::TClientRecord* TSConnector::FindForClose(int clientId) {
    // The host closes a client when it has been told the client is gone: that is the ended record, should
    // a new connection of the same identifier already be registered.
    if (TClientRecord* ended = FindEnded(clientId))
        return ended;
    return FindClient(clientId);
}

void TSConnector::MarkClosing(TClientRecord& record) {
    Deactivate(record);
    record.closing = true;
}

void TSConnector::Activate(TClientRecord& record) {
    record.active = true;
    if (record.queue)
        fanout_.Join(record.queue);
}

void TSConnector::Deactivate(TClientRecord& record) {
    record.active = false;
    if (!record.queue)
        return;
    fanout_.Leave(*record.queue);
    record.queue->ClearList();
}

void TSConnector::Retire(TClientRecord& record) {
    InternalClientClose(record);
    std::lock_guard guard(lock_);
    Remove(&record);
    ReapStrays();
}

void TSConnector::ReapStrays() {
    ForgetGoneIdle();
    std::erase_if(strayThreads_, [](const std::shared_ptr<TServerClientThread>& thread) {
        if (!thread->WaitFor(0))
            return false;
        thread->Release();
        return true;
    });
}

TSConnector::TClientRecord* TSConnector::FindByRequestThread(const TServerClientThread& thread) {
    for (auto& record : clients_)
        if (record->requestThread.get() == &thread)
            return record.get();
    return nullptr;
}

TSConnector::TClientRecord* TSConnector::FindByDataThread(const TServerClientThread& thread) {
    for (auto& record : clients_)
        if (record->dataThread.get() == &thread)
            return record.get();
    return nullptr;
}

int TSConnector::CountActive() const {
    return static_cast<int>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& record) { return record->active; }));
}

void TSConnector::Remove(TClientRecord* record) {
    std::erase_if(clients_, [record](const auto& entry) { return entry.get() == record; });
}

// ---- the host's operations -------------------------------------------------------------------------------

int TSConnector::SendPacked(const void* data, int length) {
    std::lock_guard guard(lock_);
    const int result = fanout_.AddPacked(data, length);
    for (TFrameQueue* queue : fanout_.Overfull())
        for (auto& record : clients_)
            if (record->queue.get() == queue && record->active)
                DropOverfullClient(*record);
    return result;
}

int TSConnector::SendDirect(const void* data, int length) {
    std::lock_guard guard(lock_);
    // One frame, built when the first active client is found, is shared by every active client's queue.
    TSharedFrame* frame = nullptr;
    for (auto& record : clients_) {
        if (!record->active || !record->queue)
            continue;
        if (!frame && (length < 0 || !(frame = TSharedFrame::Copy(data, length))))
            return 1;
        frame->Hold();
        if (record->queue->Append(frame) > queueLimit_)
            DropOverfullClient(*record);
    }
    if (frame)
        frame->Release();
    return 0;
}

void TSConnector::DropOverfullClient(TClientRecord& record) {
    // A client that does not take its data would hold it all in memory: it is dropped as a client whose
    // connections failed is. Its request thread ends, and its end notification tells the host (51).
    Deactivate(record);
    char line[200];
    std::snprintf(line, sizeof line,
                  "TSConnector::SendData: (%d) Клиент %d отключен: очередь данных превысила %llu байт",
                  requestPort_, record.clientId, static_cast<unsigned long long>(queueLimit_));
    TraceSinkWrite(line);
    if (record.requestThread)
        record.requestThread->Shutdown();
    if (record.dataThread)
        record.dataThread->Shutdown();
}

int TSConnector::SendDataWithBlocking(const void* data, int length) {
    return SendPacked(data, length);
}

int TSConnector::SendDataWithoutBlocking(const void* data, int length) {
    return SendDirect(data, length);
}

int TSConnector::ClientStart(int clientId) {
    static constexpr const char* method = "TSConnector::ClientStart";
    Trace(method, "(%d) вход %d", requestPort_, clientId);
    {
        std::lock_guard guard(lock_);
        if (TClientRecord* record = FindClient(clientId)) {
            Activate(*record);
            Trace(method, "(%d) Клиент найден и запущен %d", requestPort_, clientId);
        } else {
            Trace(method, "(%d) Клиент не найден %d", requestPort_, clientId);
        }
    }
    Trace(method, "(%d) выход %d", requestPort_, clientId);
    return 0;
}

int TSConnector::ClientStop(int clientId) {
    static constexpr const char* method = "TSConnector::ClientStop";
    Trace(method, "(%d) вход %d", requestPort_, clientId);
    int active;
    {
        std::lock_guard guard(lock_);
        if (TClientRecord* record = FindClient(clientId)) {
            Deactivate(*record);
            Trace(method, "(%d) Клиент найден и приостановлен %d", requestPort_, clientId);
            Trace(method, "(%d) Список данных очищен %d", requestPort_, clientId);
        } else {
            Trace(method, "(%d) Клиент не найден %d", requestPort_, clientId);
        }
        active = CountActive();
        Trace(method, "(%d) %d Активных клиентов осталось %d", requestPort_, clientId, active);
    }
    Trace(method, "(%d) выход %d", requestPort_, clientId);
    return active;
}

void TSConnector::ClientClose(int clientId) {
    static constexpr const char* method = "TSConnector::ClientClose";
    Trace(method, "(%d) вход %d", requestPort_, clientId);
    TClientRecord* record;
    {
        std::lock_guard guard(lock_);
        record = FindForClose(clientId);
        if (!record) {
            Trace(method, "(%d) Клиент не найден %d", requestPort_, clientId);
        } else {
            MarkClosing(*record);
            Trace(method, "(%d) Клиент найден и приостановлен %d", requestPort_, clientId);
            Trace(method, "(%d) Список данных очищен для клиента %d", requestPort_, clientId);
        }
    }
    if (record) {
        // Without the lock: the ending request thread takes it for its end notification.
        InternalClientClose(*record);
        Trace(method, "(%d) Удаление клиента из списка %d", requestPort_, clientId);
        std::lock_guard guard(lock_);
        Remove(record);
        ReapStrays();
    }
    Trace(method, "(%d) выход %d", requestPort_, clientId);
}

void TSConnector::InternalClientClose(TClientRecord& record) {
    static constexpr const char* method = "TSConnector::InternalClientClose";
    // The record is marked closing, so no other operation changes its threads now.
    const int clientId = record.clientId;
    std::shared_ptr<TDOTRequest> requestThread = record.requestThread;
    std::shared_ptr<TDOTOutput> dataThread = record.dataThread;
    std::shared_ptr<TFrameQueue> queue = record.queue;

    requestThread->Terminate();
    Trace(method, "(%d) Ожидание завершения потока DOTRequest %d", requestPort_, clientId);
    if (requestThread->WaitFor(RequestThreadWaitMs)) {
        Trace(method, "(%d) Удалось остановить поток DOTRequest %d", requestPort_, clientId);
    } else {
        Trace(method, "(%d) Не удалось остановить поток DOTRequest %d", requestPort_, clientId);
        // Its connection is closed all the same, so that it ends as soon as it leaves the host's code.
        requestThread->Shutdown();
    }
    queue->InstantlyCompletion();
    if (dataThread) {
        Trace(method, "(%d) Ожидание завершения потока DOTOutput %d", dataPort_, clientId);
        if (dataThread->WaitFor(DataThreadWaitMs)) {
            Trace(method, "(%d) Удалось остановить поток DOTOutput %d", dataPort_, clientId);
        } else {
            Trace(method, "(%d) Не удалось остановить поток DOTOutput %d", dataPort_, clientId);
            dataThread->Shutdown();
        }
    }
    std::lock_guard guard(lock_);
    // Threads that did not end are kept until the connector closes; they keep what they use alive.
    for (const std::shared_ptr<TServerClientThread>& thread :
         {std::shared_ptr<TServerClientThread>(requestThread),
          std::shared_ptr<TServerClientThread>(dataThread)}) {
        if (thread && !thread->WaitFor(0))
            strayThreads_.push_back(thread);
        else
            ReleaseThread(thread);
    }
    record.requestThread.reset();
    record.dataThread.reset();
    record.queue.reset();
}

bool TSConnector::CloseFirstClient() {
    static constexpr const char* method = "TSConnector::CloseConnector";
    TClientRecord* record = nullptr;
    {
        std::lock_guard guard(lock_);
        for (auto& entry : clients_)
            if (!entry->closing) {
                record = entry.get();
                break;
            }
        if (!record)
            return false;
        Deactivate(*record);
        record->closing = true;
        Trace(method, "(%d) Клиент найден и приостановлен %d", requestPort_, record->clientId);
        Trace(method, "(%d) Список данных очищен %d", requestPort_, record->clientId);
    }
    InternalClientClose(*record);
    Trace(method, "(%d) Удаление клиента из списка %d", requestPort_, record->clientId);
    std::lock_guard guard(lock_);
    Remove(record);
    return true;
}

void TSConnector::CloseStrays() {
    std::vector<std::shared_ptr<TServerClientThread>> strays;
    {
        std::lock_guard guard(lock_);
        idleConnections_.clear();
        strays.swap(strayThreads_);
    }
    for (auto& thread : strays) {
        thread->Terminate();
        thread->Shutdown();
    }
    for (auto& thread : strays) {
        if (!thread->WaitFor(DataThreadWaitMs))
            threadsLeftRunning_ = true;
        thread->Release();
    }
}

int TSConnector::CloseConnector() {
    static constexpr const char* method = "TSConnector::CloseConnector";
    Trace(method, "(%d), Вход", requestPort_);
    while (CloseFirstClient()) {
    }
    // The listeners are closed without the lock: their accepting threads may be waiting for it.
    Trace(method, "(%d), Попытка закрыть Сокет запросов", requestPort_);
    requestListener_.Close();
    Trace(method, "(%d), Попытка закрыть Сокет данных", requestPort_);
    dataListener_.Close();
    // A client that registered while the others were being closed is closed now.
    while (CloseFirstClient()) {
    }
    CloseStrays();
    closed_ = true;
    Trace(method, "(%d), Выход", requestPort_);
    return 0;
}

void TSConnector::SynchronizeR(int clientId, BoundMethod method) {
    static constexpr const char* name = "TSConnector::SynchronizeR";
    Trace(name, "(%d) вход %d", requestPort_, clientId);
    {
        std::lock_guard guard(lock_);
        TClientRecord* record = FindClient(clientId);
        if (!record) {
            Trace(name, "(%d) Клиент не найден %d", requestPort_, clientId);
            return;
        }
        Activate(*record);
        Trace(name, "(%d) Клиент найден и освобожден %d", requestPort_, clientId);
    }
    Trace(name, "(%d) вызов процедуры Synchronize2 %d", requestPort_, clientId);
    TMainThread::Synchronize(method.code, method.data);
    Trace(name, "(%d) выход %d", requestPort_, clientId);
}

int TSConnector::GetClientCount() {
    Trace("TSConnector::GetClientCount", "(%d) вход", requestPort_);
    int count;
    {
        std::lock_guard guard(lock_);
        count = CountActive();
    }
    Trace("TSConnector::GetClientCount", "(%d) выход ClientCount=%d", requestPort_, count);
    return count;
}

int TSConnector::GetActiveClientCount() {
    static constexpr const char* method = "TSConnector::GetActiveClientCount";
    Trace(method, "(%d) вход", requestPort_);
    int count;
    {
        std::lock_guard guard(lock_);
        count = CountActive();
    }
    if (count == 0)
        Trace(method, "(%d) Клиентов не осталось", requestPort_);
    Trace(method, "(%d) выход ", requestPort_);
    return count;
}
