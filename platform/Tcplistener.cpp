// What both platforms' listeners share: the accepting thread's trace lines.
#include "Tcplistener.h"

#include "Tracesink.h"

#include <cstdio>
#include <exception>

void TTcpListener::ReportExhausted(int port) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "TTcpListener: (%d) Нет свободных дескрипторов, прием соединений отложен", port);
    TraceSinkWrite(line);
}

void TTcpListener::ReportHandlerError(int port) {
    const char* what = "unexpected error";
    try {
        throw;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    char line[300];
    std::snprintf(line, sizeof line, "TTcpListener: (%d) Ошибка при приеме соединения: %s", port, what);
    TraceSinkWrite(line);
}
