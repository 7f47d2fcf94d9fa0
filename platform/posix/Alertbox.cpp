// The alert box on Linux: one line on standard error, written in one call so that it never mixes with others.
#include "Alertbox.h"

#include <unistd.h>

void ShowAlertBox(const std::string& caption, const std::string& text) {
    const std::string line = caption + ": " + text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0)
            return; // nowhere to report that the report failed
        done += static_cast<std::size_t>(n);
    }
}
