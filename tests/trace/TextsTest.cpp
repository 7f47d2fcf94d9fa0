// Every trace line and standard-error line that the library writes on a client link's whole life, written
// out literally: a server and a client, both traced, through connection, requests, data, the host's
// operations on known and unknown clients, the server dropping the client, and both closes. The lines are
// captured from the trace sink and from standard error; each method's lines are compared in full and in
// order, and with the switches off the sink stays empty.
#include "Cconnector.h"
#include "Peer.h"
#include "Sconnector.h"
#include "Tracesink.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

std::mutex linesLock;
std::vector<std::string> lines;

void Capture(const char* line) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(line);
}

// The captured lines of one method, texts only, in order.
std::vector<std::string> LinesOf(const std::string& method) {
    std::lock_guard guard(linesLock);
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(method + ": ", 0) == 0)
            found.push_back(line.substr(method.size() + 2));
    return found;
}

std::string F(const char* format, int a = 0, int b = 0, int c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The host's side: request 7 is answered with three bytes, records and the drop notice are counted.
struct THost {
    std::mutex lock;
    std::condition_variable changed;
    int records = 0;
    bool dropNotice = false;

    static void OnRequest(int, void*, const unsigned char* request, int, unsigned char* reply, int* length) {
        *length = 0;
        if (request[0] == 7) {
            reply[0] = reply[1] = reply[2] = 1;
            *length = 3;
        }
    }
    static void OnData(void* self, const unsigned char* record, int length) {
        auto* host = static_cast<THost*>(self);
        std::lock_guard guard(host->lock);
        if (length == 3 && record[0] == 51)
            host->dropNotice = true;
        else
            ++host->records;
        host->changed.notify_all();
    }
    template <typename Condition> bool WaitFor(Condition condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), condition);
    }
};

void Nothing(void*) {}

// Polls until the method has written `count` lines; the threads of the link write them in their own time.
bool WaitForLines(const std::string& method, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (LinesOf(method).size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class NexolinkTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        lines.clear();
        TraceSinkSetCapture(&Capture);
    }
    void TearDown() override { TraceSinkSetCapture(nullptr); }

    // The whole life of one client link; n is the client's identity, u an identity no client has.
    void Life(bool trace) {
        THost host;
        TSConnector server(R, &THost::OnRequest, nullptr, trace);
        ASSERT_EQ(server.OpenConnector(), 0);
        TCConnector client("127.0.0.1", R, &THost::OnData, &host, trace);
        n = client.Identity();
        ASSERT_EQ(client.OpenConnector(), 0);
        unsigned char reply[100];
        int length = 0;
        ASSERT_EQ(client.SendRequest(7, reply, &length), 0);
        ASSERT_EQ(length, 3);
        // The data connection is registered once the client is counted as one with a data thread.
        ASSERT_TRUE(WaitForLines("TSConnector::SystemThreadStartD", trace ? 1 : 0));

        EXPECT_EQ(server.GetActiveClientCount(), 0);
        EXPECT_EQ(server.ClientStart(u), 0);
        EXPECT_EQ(server.ClientStop(u), 0);
        server.SynchronizeR(u, BoundMethod{&Nothing, nullptr});
        server.SynchronizeR(n, BoundMethod{&Nothing, nullptr});
        EXPECT_EQ(server.ClientStart(n), 0);
        EXPECT_EQ(server.GetClientCount(), 1);
        unsigned char record[10] = {};
        EXPECT_EQ(server.SendDataWithoutBlocking(record, sizeof record), 0);
        ASSERT_TRUE(host.WaitFor([&] { return host.records == 1; }));
        EXPECT_EQ(server.ClientStop(n), 0);
        server.ClientClose(u);
        server.ClientClose(n);
        ASSERT_TRUE(host.WaitFor([&] { return host.dropNotice; })) << "the server dropped the data link";
        EXPECT_EQ(client.CloseConnector(), 0);
        EXPECT_EQ(server.CloseConnector(), 0);
    }

    const int R = peer::FreePortPair();
    const int D = R + 10;
    const int u = 987654;
    int n = 0;
};

TEST_F(NexolinkTextsTest, EveryLineOfALinksLifeAsWritten) {
    Life(true);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"TSConnector::TSConnector",
         {F("(%d). Создание сокета обработки запросов", R), F("(%d). Создание сокета передачи данных", D)}},
        {"TSConnector::OpenConnector",
         {F("(%d) Открытие сокета обработки запросов", R), F("(%d) Открытие сокета передачи данных", D)}},
        {"TSConnector::GetSystemThreadR",
         {F("(%d) Обработчик события OnGetThread-R Вход.", R),
          F("(%d) Создание потока обработки запросов для %d", R, n),
          F("(%d) Создание записи описания клиента %d", R, n), F("(%d) Выход", R)}},
        {"TSConnector::ReceiveClientID",
         {F("(%d), Чтение ID клиента", R), F("(%d), Прочитали ID клиента %d", R, n),
          F("(%d), Чтение ID клиента", R), F("(%d), Прочитали ID клиента %d", R, n)}},
        {"TSConnector::SendClientID",
         {F("(%d), Передача идентификатора клиента %d", R, n), F("(%d), ClientID передано %d", R, n)}},
        {"TSConnector::GetSystemThreadD",
         {F("(%d) Обработчик события OnGetThread-D Вход.", D), F("(%d) Клиент найден %d", D, n),
          F("(%d) Создание потока передачи данных для %d", D, n), F("(%d) Выход", D)}},
        {"TSConnector::SystemThreadStartR",
         {F("(%d) Клиент %d найден", R, n),
          F("(%d-%d). Передача хандлеру сообщения об установлении связи", R, n)}},
        {"TSConnector::SystemThreadEndR",
         {F("(%d) Событие OnThreadEnd-R вход", R), F("(%d) Клиент найден и приостановлен %d", R, n),
          F("(%d) Список данных очищен для клиента %d", R, n),
          F("(%d-%d). Передача хандлеру сообщения о разрыве связи", R, n), F("(%d) выход", R)}},
        {"TSConnector::SystemThreadStartD", {F("(%d) Клиент %d найден", D, n)}},
        {"TSConnector::SystemThreadEndD",
         {F("(%d) Событие OnThreadEnd-D вход", D), F("(%d) Найден клиент %d - хозяин потока", D, n),
          F("(%d) выход", D)}},
        {"TSConnector::ClientStart",
         {F("(%d) вход %d", R, u), F("(%d) Клиент не найден %d", R, u), F("(%d) выход %d", R, u),
          F("(%d) вход %d", R, n), F("(%d) Клиент найден и запущен %d", R, n), F("(%d) выход %d", R, n)}},
        {"TSConnector::ClientStop",
         {F("(%d) вход %d", R, u), F("(%d) Клиент не найден %d", R, u),
          F("(%d) %d Активных клиентов осталось %d", R, u, 0), F("(%d) выход %d", R, u),
          F("(%d) вход %d", R, n), F("(%d) Клиент найден и приостановлен %d", R, n),
          F("(%d) Список данных очищен %d", R, n), F("(%d) %d Активных клиентов осталось %d", R, n, 0),
          F("(%d) выход %d", R, n)}},
        {"TSConnector::ClientClose",
         {F("(%d) вход %d", R, u), F("(%d) Клиент не найден %d", R, u), F("(%d) выход %d", R, u),
          F("(%d) вход %d", R, n), F("(%d) Клиент найден и приостановлен %d", R, n),
          F("(%d) Список данных очищен для клиента %d", R, n), F("(%d) Удаление клиента из списка %d", R, n),
          F("(%d) выход %d", R, n)}},
        {"TSConnector::InternalClientClose",
         {F("(%d) Ожидание завершения потока DOTRequest %d", R, n),
          F("(%d) Удалось остановить поток DOTRequest %d", R, n),
          F("(%d) Ожидание завершения потока DOTOutput %d", D, n),
          F("(%d) Удалось остановить поток DOTOutput %d", D, n)}},
        {"TSConnector::SynchronizeR",
         {F("(%d) вход %d", R, u), F("(%d) Клиент не найден %d", R, u), F("(%d) вход %d", R, n),
          F("(%d) Клиент найден и освобожден %d", R, n), F("(%d) вызов процедуры Synchronize2 %d", R, n),
          F("(%d) выход %d", R, n)}},
        {"TSConnector::GetActiveClientCount",
         {F("(%d) вход", R), F("(%d) Клиентов не осталось", R), F("(%d) выход ", R)}},
        {"TSConnector::GetClientCount", {F("(%d) вход", R), F("(%d) выход ClientCount=%d", R, 1)}},
        {"TSConnector::CloseConnector",
         {F("(%d), Вход", R), F("(%d), Попытка закрыть Сокет запросов", R),
          F("(%d), Попытка закрыть Сокет данных", R), F("(%d), Выход", R)}},
        {"TDOTRequest::ClientExecute",
         {F("(%d-%d). Вход", R, n), F("(%d-%d). Получен запрос %d", R, n, 7), F("(%d-%d), выход", R, n)}},
        {"TDOTOutput::ClientExecute",
         {F("(%d-%d), вход", D, n), F("(%d-%d), Событие завершить поток", D, n), F("(%d-%d), выход", D, n)}},
        {"TCConnector::TCConnector",
         {F("(%d-%d). Создание сокета запросов", R, n), F("(%d-%d). Создание сокета приема данных", D, n),
          F("(%d-%d). Создание потока ThreadForHandler", R, n), F("(%d-%d). Выход", R, n)}},
        {"TCConnector::OpenConnector",
         {F("(%d-%d) Вход", R, n), F("(%d-%d), Открытие сокета для обр запросов", R, n),
          F("(%d-%d), Открытие сокета для приема данных", D, n), F("(%d-%d) Выход", R, n)}},
        {"TCConnector::ServerConnectR", {F("(%d-%d). Произошел коннект с сервером", R, n)}},
        {"TCConnector::SendClientIDR",
         {F("(%d-%d), Передача идентификатора клиента", D, n),
          F("(%d-%d), Я (клиент) передал ClientID", D, n),
          F("СC::SendClientIDR(%d-%d), Чтение ответа сервера", D, n),
          F("(%d-%d), Прочитали ответ сервера", D, n)}},
        {"TCConnector::ServerConnectD", {F("(%d-%d). Произошел коннект с сервером", D, n)}},
        {"TCConnector::SendClientIDD",
         {F("(%d-%d), Передача идентификатора клиента", D, n),
          F("(%d-%d), Я (клиент) передал ClientID", D, n)}},
        {"TCConnector::SendRequest",
         {F("(%d-%d) Вход", R, n), F("(%d-%d), Посылка запроса(%d)", R, n, 7),
          F("(%d-%d) Ожидание ответа сервера", R, n), F("(%d-%d) Получен ответ сервера", R, n),
          F("(%d-%d) Выход", R, n)}},
        // The server's close shows as a read of 0 bytes before the disconnect.
        {"TCConnector::HandlerForReadingD", {F("(%d-%d). Нулевая длина ----------- выход", D, n)}},
        {"TCConnector::ServerDisconnectD",
         {F("(%d-%d). Произошел дисконнект с сервером", D, n),
          F("(%d-%d). Сигнал о разрыве связи по инициативе сервера", R, n),
          "Нет доступа к сети DataHandler!=NULL"}},
        {"TCConnector::ServerDisconnectR", {F("(%d-%d). Произошел дисконнект с сервером", R, n)}},
        {"TCConnector::CloseConnector",
         {F("(%d-%d) Вход", R, n), F("(%d-%d), Ожидание конца потока ThreadForHandler", R, n),
          F("(%d-%d), Поток ThreadForHandler остановлен", R, n),
          F("(%d-%d) Закрытие сокета для обработки запросов", R, n),
          F("(%d-%d) Закрытие сокета для приема данных", D, n), F("(%d-%d) Выход", R, n)}},
        {"TThreadForHandler::ThreadForHandler", {F("(%d-%d), Событие - закончить работу", R, n)}},
    };
    std::size_t total = 0;
    for (const auto& [method, texts] : expected) {
        EXPECT_THAT(LinesOf(method), ElementsAreArray(texts)) << method;
        total += texts.size();
    }
    std::lock_guard guard(linesLock);
    for (const std::string& line : lines)
        EXPECT_TRUE(expected.count(line.substr(0, line.find(": "))))
            << "a method the table does not hold: " << line;
    EXPECT_EQ(lines.size(), total);
}

TEST_F(NexolinkTextsTest, NothingOnTheSinkWithTheSwitchesOff) {
    Life(false);
    std::lock_guard guard(linesLock);
    EXPECT_THAT(lines, ::testing::IsEmpty());
}

// The failures a traced object meets when its peer is missing, with their lines.
TEST_F(NexolinkTextsTest, LinesOfAMissingPeer) {
    {
        TCConnector client("127.0.0.1", R, nullptr, nullptr, true);
        n = client.Identity();
        EXPECT_EQ(client.OpenConnector(), 1) << "no server listens";
        unsigned char reply[100];
        int length = 0;
        EXPECT_EQ(client.SendRequest(7, reply, &length), 1);
        client.CloseConnector();
    }
    EXPECT_THAT(
        LinesOf("TCConnector::OpenConnector"),
        ElementsAreArray({F("(%d-%d) Вход", R, n), F("(%d-%d), Открытие сокета для обр запросов", R, n),
                          F("(%d-%d), Ошибка открытия сокета для обр запросов", R, n)}));
    EXPECT_THAT(LinesOf("TCConnector::SendRequest"),
                ElementsAreArray(
                    {F("(%d-%d) Вход", R, n), F("(%d-%d) Операция не выполнена из-за дисконнекта", R, n)}));

    // A port that another connector holds: the trace line, and one line on standard error.
    TSConnector first(R, nullptr, nullptr, false);
    ASSERT_EQ(first.OpenConnector(), 0);
    lines.clear();
    TSConnector second(R, nullptr, nullptr, true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(second.OpenConnector(), 1);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        F("Nexolink: TSConnector::OpenConnector: (%d) Не удалось открыть порт для прослушивания\n", R) +
            F("Nexolink: TSConnector::OpenConnector: (%d) Не удалось открыть порт для прослушивания\n", D));
    EXPECT_THAT(LinesOf("TSConnector::OpenConnector"),
                ElementsAreArray({F("(%d) Открытие сокета обработки запросов", R),
                                  F("(%d) Открытие сокета передачи данных", D),
                                  F("(%d) Не удалось открыть порт для прослушивания", R),
                                  F("(%d) Не удалось открыть порт для прослушивания", D)}));
    second.CloseConnector();
    first.CloseConnector();
}

} // namespace
