// The trace log of the library's classes: a switch fixed for the object's life and one line per call,
// "Class::Method: text", handed to the trace sink in one piece.
#pragma once

class TTraceLog {
public:
    explicit TTraceLog(bool enabled) : enabled_(enabled) {}

    bool Enabled() const { return enabled_; }

    // Writes "method: text", where text is `format` applied to the given values (a C format with up to
    // three %d), or the format itself when no value is given. A later value is never given without the
    // earlier ones. With the switch off this is one test. No heap allocation; the text part is cut at 199
    // bytes and the line at 299 (at a character boundary).
    void Write(const char* method, const char* format, const int* first = nullptr,
               const int* second = nullptr, const int* third = nullptr) const {
        if (enabled_)
            WriteLine(method, format, first, second, third);
    }

private:
    static void WriteLine(const char* method, const char* format, const int* first, const int* second,
                          const int* third);
    bool enabled_;
};
