// Whether standard error is a terminal, so that long work shows its progress there.
#pragma once

class TTerminal {
public:
    static bool ErrorIsTerminal();
};
