// libFuzzer target: event lines, number texts and Windows-1251 on any bytes. Besides not crashing, a text
// of the code page must survive the way to UTF-8 and back, and every number text must read back.
#include "Archiveerror.h"
#include "Cp1251.h"
#include "Eventline.h"
#include "Numberformat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// Uses the same bytes three times: as event lines and number texts, as a Windows-1251 text, and as
// a double with a count of decimals. A TArchiveError from the event parser is accepted, while a
// broken round trip or an inconsistent time aborts, so that libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    // The bound includes the size itself, so empty input and the part after a final newline are
    // tried as empty lines.
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        const std::string line =
            input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        try {
            TEventInfo info = TEventLine::Parse(line, "fuzz.txt");
            if (info.hasTime && info.time != static_cast<double>(info.timeTicks) / 10000.0)
                std::abort();
        } catch (const TArchiveError&) {
        }
        double value = 0;
        TNumberFormat::Parse(line, value);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::string codePage = input;
    // 0x98 is the one byte Windows-1251 leaves unassigned, so it is replaced before the round trip
    // is compared.
    for (char& c : codePage)
        if (static_cast<unsigned char>(c) == 0x98)
            c = '?';
    if (TCp1251::FromUtf8(TCp1251::ToUtf8(codePage)) != codePage)
        std::abort();
    TCp1251::FromUtf8(input);

    if (size >= sizeof(double) + 1) {
        double number;
        std::memcpy(&number, data, sizeof number);
        // The ninth byte picks 0 to 20 decimals: 255 gives 3.
        const int decimals = data[sizeof number] % 21;
        char text[TNumberFormat::MaxText];
        const int length = TNumberFormat::WriteFixed(number, decimals, ',', text);
        TNumberFormat::WriteTemperature(number, '.', text);
        double back = 0;
        const std::string fixed = TNumberFormat::Fixed(number, decimals, ',');
        if (length > TNumberFormat::MaxText || (std::isfinite(number) && !TNumberFormat::Parse(fixed, back)))
            std::abort();
    }
    return 0;
}
