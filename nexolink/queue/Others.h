// The named events of the long queue.
#pragma once

#include "Autoevent.h"

#include <cstddef>
#include <memory>

// The event's full name: "<baseName>_" and the owner's address as at least 8 lower-case hex digits.
void EventFullName(char* name, std::size_t size, const char* baseName, const void* owner);

// Creates the auto-reset event "<baseName>_<owner's address in hex>", initially not signalled.
// Writes "SozdEvent: FullName=... EventHandle == NULL" if creation failed and
// "SozdEvent: FullName=... ERROR_ALREADY_EXISTS" if the name existed; these lines do not depend on any
// trace switch. The event is returned in either case (an invalid one does nothing).
std::unique_ptr<TAutoEvent> SozdEvent(const char* baseName, const void* owner);
