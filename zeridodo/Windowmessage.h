#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>

// The viewer's window messages. They keep their historical numbers, counted from the toolkit's first
// user message (1024), and travel as events posted through Qt's event loop, so that the receiver handles
// them later, outside the code that posted them.
constexpr int WM_USER_FIRST = 1024;
constexpr int WM_DEFERRED_START = WM_USER_FIRST + 2; // 1026: a window's own deferred start-up
constexpr int WM_FRAME_LAYOUT = WM_USER_FIRST + 22;  // 1046: chart frame -> owner, axis layout out of date
constexpr int WM_FRAME_TIME = WM_USER_FIRST + 44;    // 1068: chart frame -> owner, time at a double-click

class TWindowMessage : public QEvent {
public:
    // All window messages share one event type; the message number tells them apart.
    static QEvent::Type EventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    TWindowMessage(int message, uint32_t first = 0, uint32_t second = 0)
        : QEvent(EventType()), Message(message), First(first), Second(second) {}

    const int Message;
    const uint32_t First;
    const uint32_t Second;
};

// Posts a message to the receiver's queue; it is delivered by a later turn of the event loop.
inline void PostWindowMessage(QObject* receiver, int message, uint32_t first = 0, uint32_t second = 0) {
    if (receiver)
        QCoreApplication::postEvent(receiver, new TWindowMessage(message, first, second));
}
