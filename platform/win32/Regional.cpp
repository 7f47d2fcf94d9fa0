// Regional settings on Windows: the user's default locale.
#include "Regional.h"

#include <windows.h>

char RegionalDecimalSeparator() {
    char separator[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, sizeof separator) < 2 ||
        separator[1] != 0)
        return '.';
    return separator[0];
}

bool HostTextIsUtf8() {
    return false;
}
