// Every trace line and standard-error line that the library writes on a client link's whole life, written
// out literally: a server and a client, both traced, through connection, requests, data, the host's
// operations on known and unknown clients, the server dropping the client, and both closes. The lines are
// captured from the trace sink and from standard error; each method's lines are compared in full and in
// order, and with the switches off the sink stays empty.
#include "Cconnector.h"
#include "Dsaver.h"
#include "Peer.h"
#include "Sconnector.h"
#include "Tracesink.h"

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

// Guards the list below, which the link's threads append to while the test thread reads it.
std::mutex linesLock;
std::vector<std::string> lines;

// Runs on whichever thread writes the trace line. The text is copied into a string, so the pointer
// need not outlive the call.
void Capture(const char* line) {
    std::lock_guard guard(linesLock);
    lines.emplace_back(line);
}

// The captured lines of one method, texts only, in order.
std::vector<std::string> LinesOf(const std::string& method) {
    // The method name is matched together with ": ", so "TCConnector::SendClientID" would not pick
    // up lines of "TCConnector::SendClientIDR". The name and these two characters are cut off:
    // "TSConnector::GetClientCount: (5000) вход" yields "(5000) вход".
    std::lock_guard guard(linesLock);
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(method + ": ", 0) == 0)
            found.push_back(line.substr(method.size() + 2));
    return found;
}

// All three numbers are passed whatever the format uses; printf ignores the surplus ones, so
// formats with one, two or three %d share this helper. Other conversions do not fit the arguments,
// and a text beyond 199 bytes would be cut.
std::string F(const char* format, int a = 0, int b = 0, int c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// The host's side: request 7 is answered with three bytes, records and the drop notice are counted.
struct THost {
    // Guards both results below, which a link thread writes and the test thread waits on.
    std::mutex lock;
    std::condition_variable changed;
    int records = 0;
    bool dropNotice = false;

    // The first byte is the request code. A code other than 7 gets a reply of length 0, so the
    // length of 3 that Life asserts shows that the code arrived and that the reply came from here.
    static void OnRequest(int, void*, const unsigned char* request, int, unsigned char* reply, int* length) {
        *length = 0;
        if (request[0] == 7) {
            reply[0] = reply[1] = reply[2] = 1;
            *length = 3;
        }
    }
    // A static function fits the plain callback type, and the host object comes back through self.
    // A record of three bytes starting with 51 is taken as the drop notice; the record Life sends
    // is ten zero bytes, so it cannot be mistaken for one.
    static void OnData(void* self, const unsigned char* record, int length) {
        auto* host = static_cast<THost*>(self);
        std::lock_guard guard(host->lock);
        if (length == 3 && record[0] == 51)
            host->dropNotice = true;
        else
            ++host->records;
        // Notified after either change, since Life waits first for the record and later for the
        // notice on the same condition variable.
        host->changed.notify_all();
    }
    // The condition is evaluated with the lock held, so it may read the fields directly but must
    // not take the lock itself. It is checked before the first wait, so a change that came earlier
    // is not missed. The result is false if it still fails after 30 seconds.
    template <typename Condition> bool WaitFor(Condition condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), condition);
    }
};

// A target for SynchronizeR with no effect, as the tests look at the trace lines around the call.
void Nothing(void*) {}

// Polls until the method has written `count` lines; the threads of the link write them in their own time.
bool WaitForLines(const std::string& method, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // LinesOf takes and releases the lock on each pass, so Capture can append during the sleep. A
    // count of 0 returns true at once, which untraced runs rely on.
    while (LinesOf(method).size() < count) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Holds the ports and identities that the expected lines are built from, and installs the capture
// around each test.
class NexolinkTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the capture is installed, so lines of an earlier test cannot count
        // towards this one.
        lines.clear();
        TraceSinkSetCapture(&Capture);
    }
    void TearDown() override { TraceSinkSetCapture(nullptr); }

    // The whole life of one client link; n is the client's identity, u an identity no client has.
    void Life(bool trace) {
        // Declared first and therefore destroyed last: the client below keeps a pointer to it and
        // may call OnData until it is gone.
        THost host;
        // A client thread that outlives the close's wait still uses the connector: it is then left to it.
        auto owned = std::make_unique<TSConnector>(R, &THost::OnRequest, nullptr, trace);
        // The reference stays usable after owned gives up the object at the end.
        TSConnector& server = *owned;
        // A failed ASSERT leaves Life alone; the calling test goes on to its comparisons, which
        // then report the missing lines too.
        ASSERT_EQ(server.OpenConnector(), 0);
        TCConnector client("127.0.0.1", R, &THost::OnData, &host, trace);
        // The identity exists before the connection is opened, so the constructor's lines can
        // already carry it.
        n = client.Identity();
        ASSERT_EQ(client.OpenConnector(), 0);
        unsigned char reply[100];
        int length = 0;
        ASSERT_EQ(client.SendRequest(7, reply, &length), 0);
        ASSERT_EQ(length, 3);
        // The data connection is registered once the client is counted as one with a data thread.
        ASSERT_TRUE(WaitForLines("TSConnector::SystemThreadStartD", trace ? 1 : 0));

        // The client is connected but not started, and a client counts as active only between
        // ClientStart and ClientStop.
        EXPECT_EQ(server.GetActiveClientCount(), 0);
        // An unknown identity is no error to the caller: the result is 0 as well, and the trace
        // line alone tells the difference.
        EXPECT_EQ(server.ClientStart(u), 0);
        EXPECT_EQ(server.ClientStop(u), 0);
        // For the unknown identity the expected lines stop at "not found", with neither a call nor
        // an exit line. The known one on the next line goes through to the exit.
        server.SynchronizeR(u, BoundMethod{&Nothing, nullptr});
        server.SynchronizeR(n, BoundMethod{&Nothing, nullptr});
        EXPECT_EQ(server.ClientStart(n), 0);
        EXPECT_EQ(server.GetClientCount(), 1);
        unsigned char record[10] = {};
        // The record goes to started clients, hence the ClientStart above.
        EXPECT_EQ(server.SendDataWithoutBlocking(record, sizeof record), 0);
        // The record must arrive before ClientStop, which empties the client's data list and could
        // discard it.
        ASSERT_TRUE(host.WaitFor([&] { return host.records == 1; }));
        EXPECT_EQ(server.ClientStop(n), 0);
        server.ClientClose(u);
        server.ClientClose(n);
        // The client closes only after the notice. Closing sooner could make the disconnect its
        // own, and the lines of a break begun by the server, which the table expects, would be
        // missing.
        ASSERT_TRUE(host.WaitFor([&] { return host.dropNotice; })) << "the server dropped the data link";
        EXPECT_EQ(client.CloseConnector(), 0);
        EXPECT_EQ(server.CloseConnector(), 0);
        // If a thread outlived the close, the server is deliberately not destroyed, because that
        // thread still uses it.
        if (server.ThreadsLeftRunning())
            owned.release();
    }

    // The request port. Members are initialised in the order of their declaration, so R must stay
    // above D.
    const int R = peer::FreePortPair();
    // The data port lies ten above the request port: with R = 5000, D is 5010.
    const int D = R + 10;
    const int u = 987654;
    // Zero until a client exists. Lines containing it must be formatted after it is set, or they
    // would name client 0.
    int n = 0;
};

TEST_F(NexolinkTextsTest, EveryLineOfALinksLifeAsWritten) {
    // Must run before the table is built, because Life sets n and F formats it at once.
    Life(true);
    // Keyed by method because the threads interleave: the order is fixed within one method, not
    // between two. ReceiveClientID has its pair of lines twice, as the request and the data
    // connection each deliver the identifier, while SendClientID has one pair, as the echo goes
    // out on the request connection alone.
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
        // The server's close shows as a read of 0 bytes before the disconnect (on Linux; see below).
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
    // The other branch a method may take: on a loaded machine a thread may outlive the 500 ms or 1000 ms
    // that a close waits for it; the close then takes its failure branch, and the late thread finds its
    // record gone.
    using ::testing::AnyOf;
    using ::testing::ElementsAre;
    using ::testing::Eq;
    // Accepts either text at one position of a list. InternalClientClose uses it for both threads,
    // which allows four combinations, since each thread may end in time or late independently of
    // the other.
    const auto either = [](const std::string& ended, const std::string& late) {
        return AnyOf(Eq(ended), Eq(late));
    };
    // Each entry describes a complete list of lines, not single replacements, so a run that mixes
    // the usual lines with the late ones still fails unless the entry allows it. A new
    // timing-dependent branch needs an entry here.
    const std::map<std::string, ::testing::Matcher<const std::vector<std::string>&>> otherBranch = {
        {"TSConnector::InternalClientClose",
         ElementsAre(F("(%d) Ожидание завершения потока DOTRequest %d", R, n),
                     either(F("(%d) Удалось остановить поток DOTRequest %d", R, n),
                            F("(%d) Не удалось остановить поток DOTRequest %d", R, n)),
                     F("(%d) Ожидание завершения потока DOTOutput %d", D, n),
                     either(F("(%d) Удалось остановить поток DOTOutput %d", D, n),
                            F("(%d) Не удалось остановить поток DOTOutput %d", D, n)))},
        {"TDOTRequest::ClientExecute",
         ElementsAre(F("(%d-%d). Вход", R, n), F("(%d-%d). Получен запрос %d", R, n, 7),
                     F("(%d-%d). Ошибка чтения запроса", R, n), F("(%d-%d), выход", R, n))},
        {"TSConnector::SystemThreadEndR", ElementsAre(F("(%d) Событие OnThreadEnd-R вход", R),
                                                      F("(%d) Клиент не найден", R), F("(%d) выход", R))},
        {"TSConnector::SystemThreadEndD", ElementsAre(F("(%d) Событие OnThreadEnd-D вход", D),
                                                      F("(%d) Клиент не найден", D), F("(%d) выход", D))},
        {"TCConnector::CloseConnector",
         ElementsAre(F("(%d-%d) Вход", R, n), F("(%d-%d), Ожидание конца потока ThreadForHandler", R, n),
                     F("(%d-%d), Не удалось остановить поток ThreadForHandler", R, n),
                     F("(%d-%d) Закрытие сокета для обработки запросов", R, n),
                     F("(%d-%d) Закрытие сокета для приема данных", D, n), F("(%d-%d) Выход", R, n))},
        {"TThreadForHandler::ThreadForHandler", ::testing::IsEmpty()},
        // Windows' socket events report the server's close as a close alone, without a read of 0 bytes.
        {"TCConnector::HandlerForReadingD", ::testing::IsEmpty()},
    };
    for (const auto& [method, texts] : expected) {
        // A method without an entry has one permitted list; one with an entry may match either as
        // a whole.
        const auto late = otherBranch.find(method);
        if (late == otherBranch.end())
            EXPECT_THAT(LinesOf(method), ElementsAreArray(texts)) << method;
        else
            EXPECT_THAT(LinesOf(method), AnyOf(ElementsAreArray(texts), late->second)) << method;
    }
    // Taken only after the loop above: LinesOf locks the same non-recursive mutex, so holding it
    // earlier would deadlock.
    std::lock_guard guard(linesLock);
    // This direction catches lines of methods that the loop above does not ask for. The name ends
    // at the first ": ", and the "::" inside it does not match because no space follows. A line
    // without the separator is looked up whole and reported.
    for (const std::string& line : lines)
        EXPECT_TRUE(expected.count(line.substr(0, line.find(": "))))
            << "a method the table does not hold: " << line;
}

TEST_F(NexolinkTextsTest, NothingOnTheSinkWithTheSwitchesOff) {
    // The same calls as in the traced run, so an empty sink shows that the switches silence the
    // lines and not that nothing happened.
    Life(false);
    std::lock_guard guard(linesLock);
    EXPECT_THAT(lines, ::testing::IsEmpty());
}

// Clients seen through raw connections: one ends with DISCONNECT, one drops its connection, an unknown
// identifier arrives on the data port, and the connector closes with both records still listed.
TEST_F(NexolinkTextsTest, LinesOfClientsThatEndOnTheirOwn) {
    // No request handler is given: the clients below send no request that a host would have to
    // answer.
    TSConnector server(R, nullptr, nullptr, true);
    ASSERT_EQ(server.OpenConnector(), 0);
    // Plays the client's half of the registration: four bytes of identifier out, the same four
    // back. The echo shows that the server has read the identifier. A failed ASSERT leaves the
    // lambda, not the test.
    const auto registered = [](peer::TRaw& raw, int id) {
        raw.Write(peer::Int32(id));
        const peer::Bytes echo = raw.Read(4, 30000);
        ASSERT_EQ(echo.size(), 4u) << "no echo of the identifier";
        EXPECT_EQ(peer::ToInt32(echo), id);
    };
    peer::TRaw first = peer::TRaw::Connect(R);
    registered(first, 5);
    // The server takes the single byte 51 as the client's farewell, so the request thread ends by
    // the DISCONNECT line and not by a read error.
    first.Write({51});
    // The end of a request thread writes five lines: entry, client found, list cleared, notice to
    // the handler, exit. Waiting for them before the second client connects keeps the two clients'
    // lines from mixing in the lists compared below.
    ASSERT_TRUE(WaitForLines("TSConnector::SystemThreadEndR", 5));
    peer::TRaw second = peer::TRaw::Connect(R);
    registered(second, 6);
    // Closed without the byte 51, so the server's read fails and the error line appears in place
    // of the DISCONNECT line.
    second.Close();
    // The count covers both clients: five lines of the first and five of the second.
    ASSERT_TRUE(WaitForLines("TSConnector::SystemThreadEndR", 10));
    peer::TRaw data = peer::TRaw::Connect(D);
    data.Write(peer::Int32(99));
    // Three lines complete this path: entry, client not found, exit. No data thread is created, so
    // there is no creation line.
    ASSERT_TRUE(WaitForLines("TSConnector::GetSystemThreadD", 3));
    // A request thread that has ended does not remove its client's record, so the close still
    // finds clients 5 and 6 and removes them itself.
    EXPECT_EQ(server.CloseConnector(), 0);

    EXPECT_THAT(LinesOf("TDOTRequest::ClientExecute"),
                ElementsAreArray({F("(%d-%d). Вход", R, 5), F("(%d-%d). Получен запрос %d", R, 5, 51),
                                  F("(%d-%d). Выход по коду DISCONNECT------------", R, 5),
                                  F("(%d-%d), выход", R, 5), F("(%d-%d). Вход", R, 6),
                                  F("(%d-%d). Ошибка чтения запроса", R, 6), F("(%d-%d), выход", R, 6)}));
    EXPECT_THAT(LinesOf("TSConnector::GetSystemThreadD"),
                ElementsAreArray({F("(%d) Обработчик события OnGetThread-D Вход.", D),
                                  F("(%d) Клиент не найден %d", D, 99), F("(%d) Выход", D)}));
    // Each record contributes three lines, in the order of registration, and both are removed
    // before the two sockets are closed.
    EXPECT_THAT(
        LinesOf("TSConnector::CloseConnector"),
        ElementsAreArray(
            {F("(%d), Вход", R), F("(%d) Клиент найден и приостановлен %d", R, 5),
             F("(%d) Список данных очищен %d", R, 5), F("(%d) Удаление клиента из списка %d", R, 5),
             F("(%d) Клиент найден и приостановлен %d", R, 6), F("(%d) Список данных очищен %d", R, 6),
             F("(%d) Удаление клиента из списка %d", R, 6), F("(%d), Попытка закрыть Сокет запросов", R),
             F("(%d), Попытка закрыть Сокет данных", R), F("(%d), Выход", R)}));
    // Waiting for DOTRequest succeeds although both threads ended earlier. The DOTOutput lines of
    // a full link are absent.
    EXPECT_THAT(LinesOf("TSConnector::InternalClientClose"),
                ElementsAreArray({F("(%d) Ожидание завершения потока DOTRequest %d", R, 5),
                                  F("(%d) Удалось остановить поток DOTRequest %d", R, 5),
                                  F("(%d) Ожидание завершения потока DOTRequest %d", R, 6),
                                  F("(%d) Удалось остановить поток DOTRequest %d", R, 6)}))
        << "neither client had a data thread";
}

// A server that closes the request connection instead of echoing the identifier: the client stays open
// but refuses requests, and its close finds the request side already given up.
TEST_F(NexolinkTextsTest, LinesOfAServerThatDropsTheIdentifierExchange) {
    peer::TRawServer server;
    const int port = server.Port();
    TCConnector client("127.0.0.1", port, nullptr, nullptr, true);
    n = client.Identity();
    // The open runs on its own thread because it waits for the server's answer, and the test
    // thread has to play that server. On one thread the two would wait for each other.
    std::thread opening([&] { EXPECT_EQ(client.OpenConnector(), 0); });
    {
        peer::TRaw request = server.AcceptRequest(30000);
        ASSERT_TRUE(request.Valid());
        // The identifier is read before the connection is dropped, so the client gets past sending
        // and fails while reading the answer.
        EXPECT_EQ(request.Read(4, 30000).size(), 4u);
    } // closed without an echo
    // The open must have finished before the same client is asked to send.
    opening.join();
    unsigned char reply[100];
    int length = 0;
    // The open returned 0, yet the request is refused with 1: success of OpenConnector alone does
    // not promise a usable request connection.
    EXPECT_EQ(client.SendRequest(7, reply, &length), 1);
    client.CloseConnector();
    // The numbers in these lines use the data port, port + 10, although the exchange runs on the
    // request connection. The other two methods below print the request port.
    EXPECT_THAT(LinesOf("TCConnector::SendClientIDR"),
                ElementsAreArray({F("(%d-%d), Передача идентификатора клиента", port + 10, n),
                                  F("(%d-%d), Я (клиент) передал ClientID", port + 10, n),
                                  F("СC::SendClientIDR(%d-%d), Чтение ответа сервера", port + 10, n),
                                  F("(%d-%d), Ошибка при чтении ответа", port + 10, n)}));
    EXPECT_THAT(LinesOf("TCConnector::SendRequest"),
                ElementsAreArray({F("(%d-%d) Вход", port, n),
                                  F("(%d-%d) Операция не выполнена из-за дисконнекта", port, n)}));
    // The request side was already given up when the exchange failed, so the close produces the
    // echo line and not the usual disconnect line.
    EXPECT_THAT(LinesOf("TCConnector::ServerDisconnectR"),
                ElementsAreArray({F("(%d-%d). Эхо дисконнекта ---------------------", port, n)}));
}

// A data handler that fails ends the handler thread with its line.
TEST_F(NexolinkTextsTest, LineOfAFailingDataHandler) {
    // Untraced, so the sink holds the client's lines alone.
    TSConnector server(R, nullptr, nullptr, false);
    ASSERT_EQ(server.OpenConnector(), 0);
    // A lambda without captures converts to the plain callback type. The exception is thrown on
    // the client's handler thread, where the test could not catch it; the trace line is the
    // evidence that it was handled there.
    const DataHandler failing = [](void*, const unsigned char*, int) { throw std::runtime_error("host"); };
    TCConnector client("127.0.0.1", R, failing, nullptr, true);
    n = client.Identity();
    ASSERT_EQ(client.OpenConnector(), 0);
    // Both lines mean that the client has sent its identifier on the data connection, not yet that
    // the server has registered it.
    ASSERT_TRUE(WaitForLines("TCConnector::SendClientIDD", 2));
    // The data connection is registered once the server has accepted it; until then records are lost.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    unsigned char record[4] = {1, 2, 3, 4};
    // Records are repeated until one reaches the handler. The loop also ends after 30 seconds, and
    // the comparison below then fails on an empty list.
    while (LinesOf("TThreadForHandler::Execute").empty() && std::chrono::steady_clock::now() < until) {
        // Repeated on each pass along with the record, so the client is active whenever its data
        // connection becomes ready.
        server.ClientStart(n);
        server.SendDataWithoutBlocking(record, sizeof record);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One line, however many records were sent: the first exception ends the handler thread, so
    // later records reach no handler.
    EXPECT_THAT(LinesOf("TThreadForHandler::Execute"),
                ElementsAreArray({F("(%d-%d), Программное прерывание!!!", R, n)}));
    client.CloseConnector();
    server.CloseConnector();
}

// The failures a traced object meets when its peer is missing, with their lines.
TEST_F(NexolinkTextsTest, LinesOfAMissingPeer) {
    {
        // The block ends this client's life before servers are opened on the same port further
        // down.
        TCConnector client("127.0.0.1", R, nullptr, nullptr, true);
        n = client.Identity();
        EXPECT_EQ(client.OpenConnector(), 1) << "no server listens";
        unsigned char reply[100];
        int length = 0;
        EXPECT_EQ(client.SendRequest(7, reply, &length), 1);
        client.CloseConnector();
    }
    // The open stops at the request socket: no line mentions the data port, so that socket is not
    // tried after the first failure.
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
    // Removes the client's lines, which have been compared by now. No traced object is alive, so
    // nothing appends at this moment.
    lines.clear();
    TSConnector second(R, nullptr, nullptr, true);
    ::testing::internal::CaptureStderr();
    // Unlike the client, the server tries its second port after the first one failed.
    EXPECT_EQ(second.OpenConnector(), 1);
    // Each port that cannot be opened adds its own line on standard error, R before D, so two
    // lines are expected here. They carry the prefix "Nexolink: " and the method name.
    EXPECT_EQ(
        ::testing::internal::GetCapturedStderr(),
        F("Nexolink: TSConnector::OpenConnector: (%d) Не удалось открыть порт для прослушивания\n", R) +
            F("Nexolink: TSConnector::OpenConnector: (%d) Не удалось открыть порт для прослушивания\n", D));
    // Both attempts are announced before either failure is reported, hence the order R, D, R, D.
    EXPECT_THAT(LinesOf("TSConnector::OpenConnector"),
                ElementsAreArray({F("(%d) Открытие сокета обработки запросов", R),
                                  F("(%d) Открытие сокета передачи данных", D),
                                  F("(%d) Не удалось открыть порт для прослушивания", R),
                                  F("(%d) Не удалось открыть порт для прослушивания", D)}));
    // Closing is also called on the connector that failed to open, and before the one that holds
    // the ports.
    second.CloseConnector();
    first.CloseConnector();
}

// The recorder's lines: the channel's stop and its disk writer with the switch on, none with it off, and
// the data saver's line on standard error when it has nowhere to record.
TEST(RecorderTextsTest, LinesOfARecordingAsWritten) {
    // The free port number in the name keeps runs at the same time from sharing a directory.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("nexolink-texts-" + std::to_string(peer::FreePortPair()));
    std::filesystem::create_directories(root);
    const unsigned char descriptor[8] = {0x10, 0x40, 0x00, 0, 0, 0, 0, 0}; // force, one value
    unsigned char sample[57] = {};
    // Both passes make the same calls and differ only in the switch, so the second shows that the
    // lines depend on it.
    for (bool trace : {true, false}) {
        SCOPED_TRACE(trace ? "switch on" : "switch off");
        lines.clear();
        TraceSinkSetCapture(&Capture);
        {
            // The inner block destroys the saver while the capture is still installed, so lines
            // from its destructor would be counted as well.
            TDSaver saver("", root.string().c_str(), "1000", true, trace);
            ASSERT_EQ(saver.CreateChannel(1, descriptor, 1, 1, 1, 1, 1, 1), 0);
            saver.StartZapis(1);
            ASSERT_EQ(saver.SaveToFile(1, sample), 0);
            // Stopping writes the five lines of the channel; the wait among them is for the disk
            // thread, whose own three lines end before it.
            saver.StopZapis(2);
        }
        TraceSinkSetCapture(nullptr);
        // A named vector gives both branches of the conditional expressions below the same type.
        const std::vector<std::string> none;
        EXPECT_THAT(
            LinesOf("TDSChannel::StopZapis"),
            ElementsAreArray(trace ? std::vector<std::string>{"Вход", "DeferredCompletion",
                                                              "Ожидание завершения потока ZapisNaDisk",
                                                              "Поток ZapisNaDisk успешно завершился", "Выход"}
                                   : none));
        EXPECT_THAT(
            LinesOf("TZapisNaDisk::ZapisNaDisk"),
            ElementsAreArray(trace ? std::vector<std::string>{"Начало потока", "Событие - закончить работу",
                                                              "Конец потока"}
                                   : none));
        std::lock_guard guard(linesLock);
        // Five lines of the channel and three of the disk writer make eight. The total also
        // catches a line from a method that the two comparisons do not ask for.
        EXPECT_EQ(lines.size(), trace ? 8u : 0u);
    }
    // Removed after both savers are gone, so no recording is in progress in the directory.
    std::filesystem::remove_all(root);

    TDSaver nowhere("", "", "1000", true, false);
    // Creating the channel succeeds without an archive root; the lack of one shows when recording
    // starts.
    ASSERT_EQ(nowhere.CreateChannel(1, descriptor, 1, 1, 1, 1, 1, 1), 0);
    ::testing::internal::CaptureStderr();
    // The trace switch is off here, and the line still appears: messages on standard error do not
    // depend on it.
    nowhere.StartZapis(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Nexolink: TDSaver::StartZapis: no archive root was given; not recording\n");
}

} // namespace
