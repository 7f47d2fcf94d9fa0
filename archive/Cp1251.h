// Windows-1251, the code page of every text stored in the archive, to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

class TCp1251 {
public:
    // Each byte becomes its character; 0x98, which the code page leaves undefined, becomes U+FFFD.
    static std::string ToUtf8(std::string_view cp1251);
    // Each character becomes its byte; characters outside the code page and invalid UTF-8 sequences
    // become "?".
    static std::string FromUtf8(std::string_view utf8);
};
