// A shared library loaded by name at run time, as the suite's host programs load Nexolink.
//
// The hosts do not link to the library: they load it when they start and look up each exported
// function by its name. One implementation per platform (posix/, win32/), chosen by the build.
#pragma once

#include <string>

class TDynLib {
public:
    TDynLib() = default;
    ~TDynLib();
    TDynLib(const TDynLib&) = delete;
    TDynLib& operator=(const TDynLib&) = delete;

    // Loads the library `name` (a file name searched for as the platform does, or a path); false with
    // Error() set when it cannot be loaded.
    bool Open(const std::string& name);
    // Forgets the library but never unloads it: Nexolink leaves a thread that did not end within its
    // close time-out running, and that thread still runs the library's code.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // The address of the exported name, or nullptr when the library does not export it.
    void* Symbol(const char* name) const;

    const std::string& Error() const { return error_; }

    // The library's file name on this platform: its soname "libNexolink.so.1", which the run-time
    // package installs (the plain "libNexolink.so" is a development link), or "Nexolink.dll".
    static std::string PlatformName(const std::string& base, int major);

private:
    void* handle_ = nullptr;
    std::string error_;
};
