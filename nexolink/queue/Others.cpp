/*
 * Names a queue's event after its owner's address, creates it under that name and traces a failed
 * or doubled creation before handing the event over.
 */
#include "Others.h"

#include "Tracesink.h"

#include <cinttypes>
#include <cstdio>

namespace {

void Report(const char* format, const char* fullName) {
    // Room for both formats: at most 41 fixed characters, a 99-character name and the NUL make
    // 141.
    char line[200];
    std::snprintf(line, sizeof line, format, fullName);
    TraceSinkWrite(line);
}

} // namespace

void EventFullName(char* name, std::size_t size, const char* baseName, const void* owner) {
    // A 64-bit address prints in full.
    std::snprintf(name, size, "%s_%.08" PRIxPTR, baseName, reinterpret_cast<uintptr_t>(owner));
}

std::unique_ptr<TAutoEvent> SozdEvent(const char* baseName, const void* owner) {
    char fullName[100];
    EventFullName(fullName, sizeof fullName, baseName, owner);
    auto event = std::make_unique<TAutoEvent>(fullName);
    if (!event->Valid())
        Report("SozdEvent: FullName=%s EventHandle == NULL", fullName);
    if (event->AlreadyExisted())
        Report("SozdEvent: FullName=%s ERROR_ALREADY_EXISTS", fullName);
    return event;
}
