// File-type bindings of the desktop shell: which program opens files of an extension.
//
// The Windows shell reads them from HKEY_CLASSES_ROOT, which the caller writes through the settings store,
// so on Windows these functions do nothing. Linux desktops read freedesktop files instead. Binding writes,
// per user, a shared-mime-info package that names the type of the extension, a desktop entry that opens
// such files with the program, and the type's default application in mimeapps.list; unbinding removes
// exactly these again. Both rebuild the user's MIME database where update-mime-database exists.
#pragma once

#include <string>

struct TFileTypeBinding {
    std::string mimeType;      // "application/x-..."
    std::string extension;     // without the dot
    std::string description;   // UTF-8, shown by file managers
    std::string desktopId;     // the desktop entry's file name, "vendor-program.desktop"
    std::string programName;   // the program's file name without the platform's suffix
    std::string programFolder; // the folder that holds the program; empty: found through the search path
};

// Whether the desktop reads bindings of its own beside the registry values (Linux) or not (Windows).
bool ShellHasOwnBindings();

// Both return false if a file could not be written or removed; what could be done is done.
bool BindFileType(const TFileTypeBinding& binding);
bool UnbindFileType(const TFileTypeBinding& binding);
