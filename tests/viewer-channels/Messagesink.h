// An owner window that records the window messages posted to it.
#pragma once

#include "Windowmessage.h"

#include <QCoreApplication>
#include <QWidget>
#include <vector>

class TMessageSink : public QWidget {
public:
    struct TReceived {
        int Message;
        uint32_t First;
        uint32_t Second;
    };
    std::vector<TReceived> Received;

    // Delivers what is queued and returns the messages of the given number.
    std::vector<TReceived> Take(int message) {
        QCoreApplication::sendPostedEvents(this);
        std::vector<TReceived> taken;
        for (const TReceived& r : Received)
            if (r.Message == message)
                taken.push_back(r);
        Received.clear();
        return taken;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == TWindowMessage::EventType()) {
            const auto* m = static_cast<TWindowMessage*>(e);
            Received.push_back({m->Message, m->First, m->Second});
            return true;
        }
        return QWidget::event(e);
    }
};
