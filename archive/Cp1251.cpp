/*
 * Converts text between Windows-1251 and UTF-8, one character at a time, with a Unicode code point
 * as the step between. ToUtf8 looks up each byte's character and encodes it; FromUtf8 decodes a
 * sequence and searches for the byte. Bad input raises no error: it becomes U+FFFD on decoding,
 * and '?' where the code page has no byte.
 */
#include "Cp1251.h"

#include <cstdint>

namespace {

// The characters of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order, below 0x80 is ASCII.
const char16_t HighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char32_t CharacterOf(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return HighHalf[byte - 0x80];
}

// The byte of a character, or '?' if the code page has none.
char ByteOf(char32_t character) {
    if (character < 0x80)
        return static_cast<char>(character);
    if (character >= 0x0410 && character <= 0x044F)
        return static_cast<char>(0xC0 + (character - 0x0410));
    // A match at index 8 gives byte 0x88. U+FFFD is excluded because it also fills a place in the
    // table; without the test, undecodable input would come out as that byte instead of '?'.
    for (int i = 0; i < 64; ++i)
        if (HighHalf[i] == character && character != 0xFFFD)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Three bytes are the longest form written, enough for CharacterOf, whose results stay below
// 0x10000. U+0410 gives D0 90.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the UTF-8 sequence at text[i], advancing i; an invalid sequence gives U+FFFD and skips one byte.
char32_t NextCharacter(std::string_view text, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 0;
    // Length 0 means a byte that can't begin a sequence, such as a stray continuation byte. The
    // second test keeps the reads below within the text.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the lead byte is passed, so the byte that broke the sequence is decoded afresh:
            // D0 41 gives U+FFFD, then "A".
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static const char32_t Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // From here the whole sequence is consumed, so an overlong form such as C0 80 or a surrogate
    // gives one U+FFFD for all its bytes.
    i += length;
    if (c < Smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    return c;
}

} // namespace

std::string TCp1251::ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char byte : cp1251)
        AppendUtf8(out, CharacterOf(static_cast<unsigned char>(byte)));
    return out;
}

std::string TCp1251::FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // NextCharacter moves i forward by at least one byte on every path, which ends the loop.
    for (size_t i = 0; i < utf8.size();)
        out += ByteOf(NextCharacter(utf8, i));
    return out;
}
