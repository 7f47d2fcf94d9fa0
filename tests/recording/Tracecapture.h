// Collects the lines handed to the trace sink while it lives; a hook may hold up the thread that traces.
#pragma once

#include "Tracesink.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Installs a static function as the trace sink's capture and stores the lines it receives until
// the object is destroyed. The lines, the hook and their mutex are static, so all objects share
// them: a new capture clears the lines of the one before, and two must not live at once.
class TTraceCapture {
public:
    explicit TTraceCapture(std::function<void(const std::string&)> hook = {}) {
        std::lock_guard lock(Mutex());
        Store().clear();
        Hook() = std::move(hook);
        TraceSinkSetCapture(&Capture);
    }
    ~TTraceCapture() {
        TraceSinkSetCapture(nullptr);
        std::lock_guard lock(Mutex());
        Hook() = nullptr;
    }

    std::vector<std::string> Lines() const {
        std::lock_guard lock(Mutex());
        return Store();
    }
    // The lines that begin with prefix, in order.
    std::vector<std::string> LinesOf(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }

private:
    static void Capture(const char* line) {
        // The hook is copied under the lock and called after its release. It can therefore block
        // its own thread while others go on tracing, and can call Lines(), which would deadlock on
        // the held mutex.
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(Mutex());
            Store().push_back(line);
            hook = Hook();
        }
        if (hook)
            hook(line);
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Store() {
        static std::vector<std::string> lines;
        return lines;
    }
    static std::function<void(const std::string&)>& Hook() {
        static std::function<void(const std::string&)> hook;
        return hook;
    }
};
