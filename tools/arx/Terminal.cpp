/*
 * Asks the C runtime whether descriptor 2, standard error, is a terminal.
 */
#include "Terminal.h"

#ifdef _WIN32
#include <io.h>
bool TTerminal::ErrorIsTerminal() {
    return _isatty(2) != 0;
}
#else
#include <unistd.h>
bool TTerminal::ErrorIsTerminal() {
    return isatty(2) != 0;
}
#endif
