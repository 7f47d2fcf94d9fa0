// Library messages on Linux: there may be no desktop, so the message is one line on standard error.
#include "Librarymessage.h"

#include "Tracesink.h"

#include <string>
#include <unistd.h>

void ShowLibraryMessage(const char* caption, const char* text) {
    const std::string line = std::string(caption) + ": " + text;
    TraceSinkWrite(line.c_str());
    // The trace line was this very line on standard error.
    if (TraceSinkIsStandardError())
        return;
    const std::string output = line + "\n";
    // One write, so that the line does not mix with those of other threads.
    if (write(STDERR_FILENO, output.data(), output.size()) < 0)
        return; // nowhere left to report to
}
