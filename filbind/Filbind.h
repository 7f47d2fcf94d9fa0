// The registration tool: binds the suite's configuration files (.kfx) to its configuration program
// Setvane, or removes that binding, in HKEY_CLASSES_ROOT (and, on Linux, in the desktop's own files).
#pragma once

#include <optional>
#include <string>

class TFilbind {
public:
    // Does the whole work for the program's first argument and returns the exit code:
    // empty 1 (nothing done); starting with '1' register; anything else remove.
    int Run(const std::string& argument);

private:
    // What the suite's settings say about its installation.
    struct TSuiteSettings {
        bool readable = true;                  // false: the suite's key exists but cannot be opened
        std::optional<std::string> sourcePath; // the installation folder, if the key holds one
    };

    int Register();
    int Remove();
    void BindOnDesktop(const std::string& sourcePath);
    TSuiteSettings ReadSuiteSettings();
};
