/*
 * Builds one trace line in two fixed stack buffers, first the formatted text and then the method
 * name with that text, and hands it to the sink in a single call. Each step may cut its output, so
 * each is followed by a trim.
 */
#include "Tracelog.h"

#include "Tracesink.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int TextStorage = 200; // the text part: at most 199 bytes
constexpr int LineStorage = 300; // the whole line: at most 299 bytes

// snprintf cuts at a byte; drop a last UTF-8 character that the cut left incomplete.
void TrimToCharacter(char* text, int storage, int written) {
    // snprintf returns the length it wanted, so a value below storage means nothing was cut; a
    // negative error result also leaves here.
    if (written < storage || !TraceSinkIsUtf8())
        return;
    const int length = storage - 1;
    int lead = length - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    const auto first = static_cast<unsigned char>(text[lead]);
    const int size = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // With storage 200, length is 199: a two-byte lead at 198 needs 200 bytes and is dropped,
    // while one at 197 just fits.
    if (lead + size > length)
        text[lead] = '\0';
}

} // namespace

void TTraceLog::WriteLine(const char* method, const char* format, const int* first, const int* second,
                          const int* third) {
    char text[TextStorage];
    int written = 0;
    // Keeps the text a valid empty string when neither values nor a format are given.
    text[0] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (first && second && third)
        written = std::snprintf(text, sizeof text, format, *first, *second, *third);
    else if (first && second)
        written = std::snprintf(text, sizeof text, format, *first, *second);
    else if (first)
        written = std::snprintf(text, sizeof text, format, *first);
    else if (format && *format)
        written = std::snprintf(text, sizeof text, "%s", format);
#pragma GCC diagnostic pop
    TrimToCharacter(text, TextStorage, written);

    char line[LineStorage];
    written = std::snprintf(line, sizeof line, "%s: %s", method, text);
    TrimToCharacter(line, LineStorage, written);
    TraceSinkWrite(line);
}
