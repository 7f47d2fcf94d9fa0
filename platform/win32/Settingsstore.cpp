// The settings store on Windows: the registry itself. Names and texts cross the interface as UTF-8.
#include "Settingsstore.h"

#include "Utf16.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// The registry refuses a subkey path that starts with a backslash; the store's paths are relative anyway.
std::wstring SubKey(const std::string& path) {
    std::size_t first = path.find_first_not_of('\\');
    return Widen(first == std::string::npos ? std::string() : path.substr(first));
}

} // namespace

struct TSettingsStore::TImpl {
    HKEY root = nullptr;
    HKEY open = nullptr;
    std::string problem; // the registry is never damaged text: always empty

    // The type and the raw bytes of a value of the open key; false if there is none.
    bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
        if (!open)
            return false;
        const std::wstring wideName = Widen(name);
        for (;;) {
            DWORD size = 0;
            if (RegQueryValueExW(open, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
                return false;
            data.resize(size);
            LONG result = RegQueryValueExW(open, wideName.c_str(), nullptr, &type, data.data(), &size);
            if (result == ERROR_MORE_DATA)
                continue; // it grew between the two calls
            data.resize(size);
            return result == ERROR_SUCCESS;
        }
    }

    void Set(const std::string& name, DWORD type, const void* data, DWORD size) {
        if (!open)
            throw TSettingsError("no key is open for writing");
        if (RegSetValueExW(open, Widen(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) !=
            ERROR_SUCCESS)
            throw TSettingsError("cannot store the value \"" + name + "\" in the registry");
    }
};

TSettingsStore::TSettingsStore(TRootKey root) : impl_(std::make_unique<TImpl>()) {
    impl_->root = root == TRootKey::CurrentUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}

TSettingsStore::~TSettingsStore() {
    CloseKey();
}

bool TSettingsStore::KeyExists(const std::string& path) const {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(impl_->root, SubKey(path).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (result == ERROR_SUCCESS)
        RegCloseKey(key);
    // A key we may not open is still there.
    return result == ERROR_SUCCESS || result == ERROR_ACCESS_DENIED;
}

bool TSettingsStore::OpenKeyReadOnly(const std::string& path) {
    CloseKey();
    return RegOpenKeyExW(impl_->root, SubKey(path).c_str(), 0, KEY_READ, &impl_->open) == ERROR_SUCCESS;
}

bool TSettingsStore::OpenKey(const std::string& path, bool canCreate) {
    CloseKey();
    const std::wstring subKey = SubKey(path);
    const REGSAM access = KEY_READ | KEY_WRITE;
    LONG result = canCreate ? RegCreateKeyExW(impl_->root, subKey.c_str(), 0, nullptr,
                                              REG_OPTION_NON_VOLATILE, access, nullptr, &impl_->open, nullptr)
                            : RegOpenKeyExW(impl_->root, subKey.c_str(), 0, access, &impl_->open);
    if (result != ERROR_SUCCESS)
        impl_->open = nullptr;
    return result == ERROR_SUCCESS;
}

void TSettingsStore::CloseKey() {
    if (impl_->open)
        RegCloseKey(impl_->open);
    impl_->open = nullptr;
}

bool TSettingsStore::ValueExists(const std::string& name) const {
    return impl_->open && RegQueryValueExW(impl_->open, Widen(name).c_str(), nullptr, nullptr, nullptr,
                                           nullptr) == ERROR_SUCCESS;
}

int TSettingsStore::ReadInteger(const std::string& name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!impl_->Query(name, type, data) || type != REG_DWORD || data.size() != sizeof(DWORD))
        throw TSettingsError("the value \"" + name + "\" is missing or not an integer");
    DWORD value = 0;
    memcpy(&value, data.data(), sizeof value);
    return static_cast<int>(value);
}

std::string TSettingsStore::ReadString(const std::string& name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!impl_->Query(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ))
        throw TSettingsError("the value \"" + name + "\" is missing or not a string");
    std::wstring wide(data.size() / sizeof(wchar_t), L'\0');
    memcpy(wide.data(), data.data(), wide.size() * sizeof(wchar_t));
    // The stored terminator (or several) is not part of the text.
    while (!wide.empty() && wide.back() == L'\0')
        wide.pop_back();
    return Narrow(wide);
}

void TSettingsStore::WriteInteger(const std::string& name, int value) {
    DWORD data = static_cast<DWORD>(value);
    impl_->Set(name, REG_DWORD, &data, sizeof data);
}

void TSettingsStore::WriteString(const std::string& name, const std::string& value) {
    const std::wstring wide = Widen(value);
    impl_->Set(name, REG_SZ, wide.c_str(), static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

bool TSettingsStore::DeleteKey(const std::string& path) {
    const std::wstring subKey = SubKey(path);
    // An empty path would empty the whole root instead of removing a key.
    return !subKey.empty() && RegDeleteTreeW(impl_->root, subKey.c_str()) == ERROR_SUCCESS;
}

const std::string& TSettingsStore::Problem() const {
    return impl_->problem;
}
