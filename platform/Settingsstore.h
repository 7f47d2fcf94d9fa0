// The settings store: the registry on Windows, one text file per root key elsewhere.
//
// Linux keeps each root key in ${XDG_CONFIG_HOME:-$HOME/.config}/arventa-registry/<ROOT>.reg in the
// registry editor's text format (UTF-8). Every write replaces the file atomically, so another process
// never sees half a file; a damaged or unreadable file makes OpenKey/OpenKeyReadOnly fail, and Problem
// names the file and the line.
// Key paths use the backslash ("Software\\Arventa\\Dynavel"); names and texts are UTF-8.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

enum class TRootKey { CurrentUser, ClassesRoot };

// Raised by a read of a value that is missing or has another type, and by writes that cannot be stored.
class TSettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSettingsStore {
public:
    explicit TSettingsStore(TRootKey root);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    bool KeyExists(const std::string& path) const;
    // Opens the key for reading only; false if it does not exist or cannot be read.
    bool OpenKeyReadOnly(const std::string& path);
    // Opens the key for reading and writing, creating it (and its parents) when canCreate is set.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey();

    // The functions below act on the open key; an empty name is the key's default value.
    bool ValueExists(const std::string& name) const;
    int ReadInteger(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    void WriteInteger(const std::string& name, int value);
    void WriteString(const std::string& name, const std::string& value);

    // Removes the key with all of its subkeys; false if it did not exist or could not be removed.
    bool DeleteKey(const std::string& path);

    // Why the store could not be read the last time it was: the file and the line that could not be read
    // ("<file>: line 7 cannot be read"), or the system's reason. Empty when it could.
    const std::string& Problem() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
