#include "Dotrequest.h"

#include "Sconnector.h"

#include <algorithm>

namespace {

constexpr int StreamTimeoutMs = 6000;
constexpr int RequestPollMs = 500;
// The stop flag is looked at this often while waiting for a request.
constexpr int StopCheckMs = 100;
constexpr int ReplySpace = 300;
constexpr unsigned char Disconnect = 51;

} // namespace

TDOTRequest::TDOTRequest(int clientId, std::unique_ptr<TTcpConnection> connection, TSConnector& connector,
                         TNotice onStart, TNotice onEnd)
    : TServerClientThread(std::move(connection), std::move(onStart), std::move(onEnd)), connector_(connector),
      requestPort_(connector.RequestPort()), trace_(connector.TraceEnabled()), clientId_(clientId) {}

void TDOTRequest::Trace(const char* format, const int* third) const {
    trace_.Write("TDOTRequest::ClientExecute", format, &requestPort_, &clientId_, third);
}

bool TDOTRequest::WaitForRequest() {
    for (int waited = 0; waited < RequestPollMs; waited += StopCheckMs) {
        if (Connection().WaitForData(std::min(StopCheckMs, RequestPollMs - waited)))
            return true;
        if (Terminated())
            return false;
    }
    return false;
}

void TDOTRequest::ClientExecute() {
    TTcpConnection& connection = Connection();
    Trace("(%d-%d). Вход");
    while (!Terminated() && connection.Connected()) {
        if (!WaitForRequest())
            continue; // the loop condition looks at the stop flag and the connection
        unsigned char request = 0;
        if (!connection.ReadExact(&request, 1, StreamTimeoutMs)) {
            Trace("(%d-%d). Ошибка чтения запроса");
            break;
        }
        const int code = request;
        Trace("(%d-%d). Получен запрос %d", &code);
        if (request == Disconnect) {
            Trace("(%d-%d). Выход по коду DISCONNECT------------");
            break;
        }
        unsigned char reply[ReplySpace];
        int replyLength = 0; // what a missing handler, or one that sets nothing, sends
        if (RequestHandler handler = connector_.Handler())
            handler(clientId_, connector_.HostData(), &request, 1, reply, &replyLength);
        // The reply space is 300 bytes: a length beyond it would send bytes that are not the reply.
        replyLength = std::clamp(replyLength, 0, ReplySpace);
        if (!connection.WriteAll(reply, replyLength, StreamTimeoutMs)) {
            Trace("(%d-%d). Ошибка ответа клиенту");
            break;
        }
    }
    Trace("(%d-%d), выход");
}
