// Regional settings on Linux: the numeric locale named by the environment, looked up with newlocale(3) so
// that the process's own locale stays as it is.
#include "Regional.h"

#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>

namespace {

const char* NumericLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0)
            return value;
    }
    return nullptr;
}

} // namespace

char RegionalDecimalSeparator() {
    const char* name = NumericLocaleName();
    if (name == nullptr)
        return '.';
    locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    // A separator of more than one byte (no single-byte code page has it) falls back to the point.
    char separator = radix != nullptr && radix[0] != 0 && radix[1] == 0 ? radix[0] : '.';
    freelocale(locale);
    return separator;
}

bool HostTextIsUtf8() {
    return true;
}
