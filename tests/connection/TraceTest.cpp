// The connectors' trace lines, exactly as the suite's diagnosis reads them, and none with the switch off.
#include "Cconnector.h"
#include "Peer.h"
#include "Sconnector.h"
#include "Tracesink.h"

#include <gmock/gmock.h>

#include <condition_variable>
#include <string>

using ::testing::ElementsAreArray;

namespace {

// Guards lines. The connectors write from their own threads while the test reads, so each read of
// the captured text below holds this lock; linesAdded is signalled after each line added.
std::mutex linesLock;
std::condition_variable linesAdded;
std::vector<std::string> lines;

void Capture(const char* line) {
    {
        // The lock ends with this inner block, before the notify, so a woken waiter can take it at
        // once.
        std::lock_guard guard(linesLock);
        lines.emplace_back(line);
    }
    linesAdded.notify_all();
}

// The captured lines of one method, in order; the caller holds linesLock.
std::vector<std::string> LinesOfLocked(const std::string& method) {
    std::vector<std::string> found;
    // The search is pinned to position 0, so it tests for a prefix. The ": " belongs to that
    // prefix: it keeps out methods whose name merely starts the same, and it is cut off with the
    // name. "TSConnector::ClientStop: (5000) вход 3" gives "(5000) вход 3".
    for (const auto& line : lines)
        if (line.rfind(method + ": ", 0) == 0)
            found.push_back(line.substr(method.size() + 2));
    return found;
}

// Takes the lock itself and returns copies. The mutex is not recursive, so a caller that already
// holds linesLock must use LinesOfLocked.
std::vector<std::string> LinesOf(const std::string& method) {
    std::lock_guard guard(linesLock);
    return LinesOfLocked(method);
}

// The server's connection threads trace on their own time: waits until `method` has written `count` lines.
bool WaitForLines(const std::string& method, size_t count) {
    std::unique_lock guard(linesLock);
    // The predicate runs with the lock held, hence LinesOfLocked. Lines written before the call
    // count too, so the wait may end at once; false means the time ran out with fewer than count.
    return linesAdded.wait_for(guard, std::chrono::milliseconds(peer::HangMs),
                               [&] { return LinesOfLocked(method).size() >= count; });
}

// The format may hold up to three %d and nothing else; numbers it does not use are ignored. Text
// beyond 199 bytes is cut.
std::string Text(const char* format, int a, int b = 0, int c = 0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global and outlives each fixture, so it is emptied before the capture goes
        // in.
        lines.clear();
        TraceSinkSetCapture(&Capture);
    }
    // Runs after a failed ASSERT as well, so no capture is left behind for the next test.
    void TearDown() override { TraceSinkSetCapture(nullptr); }

    // A server and a client with the given switches, through one request and the client's close.
    void Exchange(bool traceServer, bool traceClient) {
        TSConnector server(R, nullptr, nullptr, traceServer);
        server.OpenConnector();
        // Held by pointer so that the client can be destroyed below, before the server closes.
        auto client = std::make_unique<TCConnector>("127.0.0.1", R, nullptr, nullptr, traceClient);
        // Kept in the fixture because the tests build their expected lines from it after this
        // helper has returned.
        n = client->Identity();
        ASSERT_EQ(client->OpenConnector(), 0);
        // The client is through once the server has echoed its identifier on both connections; the
        // server may still be entering it, so a test of the server's lines waits for that before it
        // stops the client. Without them the order does not show.
        if (traceServer) {
            // Four is two lines, reading and read, for each of the two connections.
            ASSERT_TRUE(WaitForLines("TSConnector::ReceiveClientID", 4)) << "both connections registered";
        }
        unsigned char reply[100];
        int length = 0;
        // The code 7 turns up again in the expected lines of both sides. Result 2 goes with the
        // timeout line that the client traces.
        EXPECT_EQ(client->SendRequest(7, reply, &length), 2) << "no handler: an empty reply";
        // Stopped while still connected, so that ClientStop finds the client and writes its full
        // set of lines.
        EXPECT_EQ(server.ClientStop(n), 0);
        client->CloseConnector();
        client.reset();
        // The tests compare lines right after this without waiting, so they rely on the closes
        // having let the connection threads finish.
        server.CloseConnector();
    }

    const int R = peer::FreePortPair();
    // Initialised from R, which must stay declared above it: R = 5000 gives D = 5010.
    const int D = R + 10;
    int n = 0;
};

TEST_F(TraceTest, ClientLinesAreWrittenAsTheSuiteReadsThem) {
    Exchange(false, true);
    EXPECT_THAT(LinesOf("TCConnector::TCConnector"),
                ElementsAreArray({Text("(%d-%d). Создание сокета запросов", R, n),
                                  Text("(%d-%d). Создание сокета приема данных", D, n),
                                  Text("(%d-%d). Создание потока ThreadForHandler", R, n),
                                  Text("(%d-%d). Выход", R, n)}));
    // Lines for the data port alone are expected here. The third text has a name inside the
    // message itself; it is compared byte for byte, so look-alike Cyrillic and Latin letters
    // differ.
    EXPECT_THAT(LinesOf("TCConnector::SendClientIDR"),
                ElementsAreArray({Text("(%d-%d), Передача идентификатора клиента", D, n),
                                  Text("(%d-%d), Я (клиент) передал ClientID", D, n),
                                  Text("СC::SendClientIDR(%d-%d), Чтение ответа сервера", D, n),
                                  Text("(%d-%d), Прочитали ответ сервера", D, n)}));
    // The timeout line is part of the normal course here, since a server without a handler sends
    // no reply bytes.
    EXPECT_THAT(
        LinesOf("TCConnector::SendRequest"),
        ElementsAreArray({Text("(%d-%d) Вход", R, n), Text("(%d-%d), Посылка запроса(%d)", R, n, 7),
                          Text("(%d-%d) Ожидание ответа сервера", R, n),
                          Text("(%d-%d) Ошибка чтения ответа-таймаут", R, n), Text("(%d-%d) Выход", R, n)}));
    EXPECT_THAT(LinesOf("TCConnector::CloseConnector"),
                ElementsAreArray({Text("(%d-%d) Вход", R, n),
                                  Text("(%d-%d), Ожидание конца потока ThreadForHandler", R, n),
                                  Text("(%d-%d), Поток ThreadForHandler остановлен", R, n),
                                  Text("(%d-%d) Закрытие сокета для обработки запросов", R, n),
                                  Text("(%d-%d) Закрытие сокета для приема данных", D, n),
                                  Text("(%d-%d) Выход", R, n)}));
    EXPECT_THAT(LinesOf("TCConnector::ServerDisconnectD"),
                ElementsAreArray({Text("(%d-%d). Произошел дисконнект с сервером", D, n)}))
        << "closing itself, the client writes no drop signal";
    EXPECT_THAT(LinesOf("TThreadForHandler::ThreadForHandler"),
                ElementsAreArray({Text("(%d-%d), Событие - закончить работу", R, n)}));
    // Exchange did call ClientStop, so an empty list does show the effect of the switch.
    EXPECT_TRUE(LinesOf("TSConnector::ClientStop").empty()) << "the server's switch is off";
}

TEST_F(TraceTest, ServerLinesAreWrittenAsTheSuiteReadsThem) {
    Exchange(true, false);
    EXPECT_THAT(LinesOf("TSConnector::TSConnector"),
                ElementsAreArray({Text("(%d). Создание сокета обработки запросов", R),
                                  Text("(%d). Создание сокета передачи данных", D)}));
    EXPECT_THAT(
        LinesOf("TSConnector::GetSystemThreadR"),
        ElementsAreArray({Text("(%d) Обработчик события OnGetThread-R Вход.", R),
                          Text("(%d) Создание потока обработки запросов для %d", R, n),
                          Text("(%d) Создание записи описания клиента %d", R, n), Text("(%d) Выход", R)}));
    // These are the four lines Exchange waits for before it stops the client.
    EXPECT_THAT(
        LinesOf("TSConnector::ReceiveClientID"),
        ElementsAreArray({Text("(%d), Чтение ID клиента", R), Text("(%d), Прочитали ID клиента %d", R, n),
                          Text("(%d), Чтение ID клиента", R), Text("(%d), Прочитали ID клиента %d", R, n)}))
        << "both connections, the request port on both";
    // The last number, 0, is the count of active clients left once the only one is stopped.
    EXPECT_THAT(LinesOf("TSConnector::ClientStop"),
                ElementsAreArray(
                    {Text("(%d) вход %d", R, n), Text("(%d) Клиент найден и приостановлен %d", R, n),
                     Text("(%d) Список данных очищен %d", R, n),
                     Text("(%d) %d Активных клиентов осталось %d", R, n, 0), Text("(%d) выход %d", R, n)}));
    // Only the presence of these two lines is checked; others may stand around them, in any order.
    EXPECT_THAT(
        LinesOf("TDOTRequest::ClientExecute"),
        ::testing::IsSupersetOf({Text("(%d-%d). Вход", R, n), Text("(%d-%d). Получен запрос %d", R, n, 7)}));
    // The line about passing the notice to the handler is expected although Exchange gives the
    // server no handler.
    EXPECT_THAT(LinesOf("TSConnector::SystemThreadEndR"),
                ElementsAreArray({Text("(%d) Событие OnThreadEnd-R вход", R),
                                  Text("(%d) Клиент найден и приостановлен %d", R, n),
                                  Text("(%d) Список данных очищен для клиента %d", R, n),
                                  Text("(%d-%d). Передача хандлеру сообщения о разрыве связи", R, n),
                                  Text("(%d) выход", R)}));
    EXPECT_THAT(LinesOf("TDOTOutput::ClientExecute"),
                ElementsAreArray({Text("(%d-%d), вход", D, n), Text("(%d-%d), Событие завершить поток", D, n),
                                  Text("(%d-%d), выход", D, n)}));
    EXPECT_TRUE(LinesOf("TCConnector::SendRequest").empty()) << "the client's switch is off";
}

// A port taken by another connector: result 1 and one line per port on standard error whatever the
// switch; the trace log has the lines only with the switch on.
TEST_F(TraceTest, PortThatCannotBeListenedOnIsReportedOnStandardErrorAndTracedWithTheSwitch) {
    // Holds both ports through both rounds. Its own switch is off, so it adds nothing to the
    // captured lines.
    TSConnector first(R, nullptr, nullptr, false);
    ASSERT_EQ(first.OpenConnector(), 0);
    for (bool trace : {false, true}) {
        SCOPED_TRACE(trace ? "switch on" : "switch off");
        // Drops the previous round's lines before the second connector is built, as its
        // constructor may trace too.
        lines.clear();
        TSConnector second(R, nullptr, nullptr, trace);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(second.OpenConnector(), 1);
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The whole output is compared, so a failure on the request port must not keep the data
        // port from being tried and reported.
        EXPECT_EQ(err, "Nexolink: TSConnector::OpenConnector: " +
                           Text("(%d) Не удалось открыть порт для прослушивания", R) + "\n" +
                           "Nexolink: TSConnector::OpenConnector: " +
                           Text("(%d) Не удалось открыть порт для прослушивания", D) + "\n");
        // Both opening lines come first, then both failures, each pair with the request port
        // ahead.
        const std::vector<std::string> traced = {Text("(%d) Открытие сокета обработки запросов", R),
                                                 Text("(%d) Открытие сокета передачи данных", D),
                                                 Text("(%d) Не удалось открыть порт для прослушивания", R),
                                                 Text("(%d) Не удалось открыть порт для прослушивания", D)};
        if (trace) {
            EXPECT_THAT(LinesOf("TSConnector::OpenConnector"), ElementsAreArray(traced));
        } else {
            // With the switch off the whole list must be empty, whatever the method. It is read
            // directly here, so the lock is taken by hand.
            std::lock_guard guard(linesLock);
            EXPECT_THAT(lines, ::testing::IsEmpty());
        }
        second.CloseConnector();
    }
    first.CloseConnector();
}

TEST_F(TraceTest, NothingIsWrittenWithBothSwitchesOff) {
    // With the server's switch off Exchange skips its wait for trace lines, which would never
    // come.
    Exchange(false, false);
    std::lock_guard guard(linesLock);
    EXPECT_THAT(lines, ::testing::IsEmpty());
}

} // namespace
