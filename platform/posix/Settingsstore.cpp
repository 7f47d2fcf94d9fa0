// The settings store on Linux: one file per root key in the registry editor's text format.
//
// Readers take no lock: a writer never changes the file in place but renames a complete new file over
// it, so a reader sees either the old or the new file. Writers serialise their read-modify-write cycles
// with an advisory lock on a lock file beside the store, so that two processes (or two store objects of
// one process) never lose each other's changes.
#include "Settingsstore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";

// A value of a type the store does not use itself (hex:, hex(2):, qword:, ...) is kept as written, so
// that a value pasted in by a user survives our rewrites; it cannot be read as a string or an integer.
enum class TKind { String, Dword, Other };

struct TValue {
    std::string name; // empty: the key's default value
    TKind kind = TKind::String;
    std::string text; // the string, or the raw right-hand side of an Other value
    std::uint32_t dword = 0;
};

// Keys and values keep the file's order; an index by folded name finds each in constant time, so that
// reading a store of a hundred thousand values takes a moment rather than minutes.
struct TKey {
    std::string path; // relative to the root, backslash-separated, without leading or trailing backslash
    std::vector<TValue> values;
    std::unordered_map<std::string, std::size_t> index; // folded value name -> position in values
};

struct TKeys {
    std::vector<TKey> list;
    std::unordered_map<std::string, std::size_t> index; // folded key path -> position in list
};

enum class TLoadResult { Missing, Ok, Damaged };

// Key and value names compare without regard to (ASCII) letter case, as in the registry.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = Fold(c);
    return folded;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// True if `path` is `parent` itself or lies below it.
bool IsWithin(const std::string& path, const std::string& parent) {
    if (parent.empty())
        return true;
    if (path.size() < parent.size() || !SameName(path.substr(0, parent.size()), parent))
        return false;
    return path.size() == parent.size() || path[parent.size()] == '\\';
}

// Strips leading and trailing backslashes; nullopt for an empty component or a line break.
std::optional<std::string> NormalizePath(const std::string& path) {
    std::size_t first = path.find_first_not_of('\\');
    if (first == std::string::npos)
        return std::string();
    std::size_t last = path.find_last_not_of('\\');
    std::string result = path.substr(first, last - first + 1);
    if (result.find("\\\\") != std::string::npos || result.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    return result;
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        for (char& c : part)
            c = Fold(c);
        parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

TKey* FindKey(TKeys& keys, const std::string& path) {
    auto found = keys.index.find(Folded(path));
    return found == keys.index.end() ? nullptr : &keys.list[found->second];
}

// Finds the key, creating it and every missing parent.
TKey& CreateKey(TKeys& keys, const std::string& path) {
    if (TKey* key = FindKey(keys, path))
        return *key;
    std::size_t cut = path.rfind('\\');
    if (cut != std::string::npos)
        CreateKey(keys, path.substr(0, cut));
    keys.index.emplace(Folded(path), keys.list.size());
    keys.list.push_back(TKey{path, {}, {}});
    return keys.list.back();
}

TValue* FindValue(TKey& key, const std::string& name) {
    auto found = key.index.find(Folded(name));
    return found == key.index.end() ? nullptr : &key.values[found->second];
}

const TKey* FindKey(const TKeys& keys, const std::string& path) {
    return FindKey(const_cast<TKeys&>(keys), path);
}

const TValue* FindValue(const TKey& key, const std::string& name) {
    return FindValue(const_cast<TKey&>(key), name);
}

// Replaces the value of that name, or adds it at the end.
void StoreValue(TKey& key, const TValue& value) {
    if (TValue* old = FindValue(key, value.name)) {
        *old = value;
        return;
    }
    key.index.emplace(Folded(value.name), key.values.size());
    key.values.push_back(value);
}

// Removes every key at or below `parent`; true if there was one.
bool RemoveKeys(TKeys& keys, const std::string& parent) {
    const std::size_t before = keys.list.size();
    std::erase_if(keys.list, [&](const TKey& entry) { return IsWithin(entry.path, parent); });
    keys.index.clear();
    for (std::size_t i = 0; i < keys.list.size(); ++i)
        keys.index.emplace(Folded(keys.list[i].path), i);
    return keys.list.size() != before;
}

// ---- Text format ----------------------------------------------------------------------------------

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Reads a quoted text starting at line[pos]; pos ends after the closing quote.
std::optional<std::string> Unquote(const std::string& line, std::size_t& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= line.size() || (line[pos] != '\\' && line[pos] != '"'))
                return std::nullopt;
            c = line[pos];
        }
        out += c;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseDword(const std::string& digits) {
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        int digit = (c >= '0' && c <= '9')               ? c - '0'
                    : (Fold(c) >= 'a' && Fold(c) <= 'f') ? Fold(c) - 'a' + 10
                                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(TrimRight(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// Parses one value line ("Name"=..., @=...); `more` supplies continuation lines of wrapped hex data.
template <class NextLine> std::optional<TValue> ParseValue(const std::string& line, NextLine more) {
    TValue value;
    std::size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;
    } else {
        std::optional<std::string> name = Unquote(line, pos);
        if (!name)
            return std::nullopt;
        value.name = *name;
    }
    if (pos >= line.size() || line[pos] != '=')
        return std::nullopt;
    std::string rhs = line.substr(pos + 1);
    if (!rhs.empty() && rhs[0] == '"') {
        std::size_t at = 0;
        std::optional<std::string> text = Unquote(rhs, at);
        if (!text || at != rhs.size())
            return std::nullopt;
        value.text = *text;
        return value;
    }
    if (rhs.rfind("dword:", 0) == 0) {
        std::optional<std::uint32_t> number = ParseDword(rhs.substr(6));
        if (!number)
            return std::nullopt;
        value.kind = TKind::Dword;
        value.dword = *number;
        return value;
    }
    if (rhs.rfind("hex", 0) == 0 || rhs.rfind("qword:", 0) == 0) {
        value.kind = TKind::Other;
        value.text = rhs;
        while (!value.text.empty() && value.text.back() == '\\') {
            std::optional<std::string> next = more();
            if (!next)
                return std::nullopt;
            value.text += '\n' + *next;
        }
        return value;
    }
    return std::nullopt;
}

// Parses a whole file; nullopt if any line is not understood, so that a damaged file is never rewritten.
// *badLine receives the number (from 1) of the first line that could not be read.
std::optional<TKeys> Parse(std::string text, const std::string& rootName, std::size_t* badLine) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    std::vector<std::string> lines = SplitLines(text);
    std::size_t next = 0;
    while (next < lines.size() && lines[next].empty())
        ++next;
    *badLine = next + 1;
    if (next == lines.size() || lines[next] != kHeader)
        return std::nullopt;
    ++next;

    TKeys keys;
    std::optional<std::string> section;
    auto more = [&]() -> std::optional<std::string> {
        if (next >= lines.size())
            return std::nullopt;
        return lines[next++];
    };
    while (next < lines.size()) {
        *badLine = next + 1;
        const std::string& line = lines[next++];
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            if (line.back() != ']')
                return std::nullopt;
            std::string name = line.substr(1, line.size() - 2);
            if (!SameName(name.substr(0, rootName.size()), rootName))
                return std::nullopt;
            std::string rest = name.substr(rootName.size());
            if (!rest.empty() && rest[0] != '\\')
                return std::nullopt;
            section = NormalizePath(rest);
            if (!section)
                return std::nullopt;
            CreateKey(keys, *section);
            continue;
        }
        if (!section)
            return std::nullopt;
        std::optional<TValue> value = ParseValue(line, more);
        if (!value)
            return std::nullopt;
        StoreValue(*FindKey(keys, *section), *value);
    }
    *badLine = 0;
    return keys;
}

std::string FormatValue(const TValue& value) {
    std::string line = value.name.empty() ? "@" : Quote(value.name);
    line += '=';
    switch (value.kind) {
    case TKind::String:
        return line + Quote(value.text);
    case TKind::Dword: {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", value.dword);
        return line + digits;
    }
    case TKind::Other:
        return line + value.text;
    }
    return line;
}

// Keys are written in tree order, each parent before its subkeys, as the registry editor exports them.
std::string Format(const TKeys& keys, const std::string& rootName) {
    std::vector<std::pair<std::vector<std::string>, const TKey*>> order;
    order.reserve(keys.list.size());
    for (const TKey& key : keys.list)
        order.emplace_back(Components(key.path), &key);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [components, entry] : order) {
        const TKey& key = *entry;
        text += "\n[" + rootName + (key.path.empty() ? "" : "\\" + key.path) + "]\n";
        for (const TValue& value : key.values)
            text += FormatValue(value) + "\n";
    }
    return text;
}

// ---- Files ------------------------------------------------------------------------------------------

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config";
    if (const passwd* entry = getpwuid(getuid()))
        return std::string(entry->pw_dir) + "/.config";
    return std::string();
}

class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    ~TFd() {
        if (fd_ >= 0)
            close(fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

struct TSettingsStore::TImpl {
    std::string rootName;
    std::string folder; // empty when no configuration folder can be found
    std::optional<std::string> openPath;
    bool openWritable = false;
    mutable std::string problem; // why the file could not be read last time; empty when it could
    // The file as last parsed, and which file that was: a writer always puts a new file in its place, so
    // the same device, inode, size and time mean the same contents.
    mutable std::shared_ptr<const TKeys> parsed;
    mutable struct stat parsedFile = {};

    std::string FilePath() const { return folder + "/" + rootName + ".reg"; }

    static bool SameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
    }

    TLoadResult Load(std::shared_ptr<const TKeys>& keys) const {
        static const auto none = std::make_shared<const TKeys>();
        keys = none;
        problem.clear();
        if (folder.empty())
            return TLoadResult::Missing;
        TFd fd(open(FilePath().c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0 && errno == ENOENT)
            return TLoadResult::Missing;
        struct stat file = {};
        if (fd.Get() < 0 || fstat(fd.Get(), &file) != 0) {
            problem = FilePath() + ": " + std::strerror(errno);
            return TLoadResult::Damaged;
        }
        if (parsed && SameFile(file, parsedFile)) {
            keys = parsed;
            return TLoadResult::Ok;
        }
        std::string text;
        char buffer[8192];
        for (;;) {
            ssize_t n = read(fd.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = FilePath() + ": " + std::strerror(errno);
                return TLoadResult::Damaged;
            }
            if (n == 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t badLine = 0;
        std::optional<TKeys> read = Parse(text, rootName, &badLine);
        if (!read) {
            problem = FilePath() + ": line " + std::to_string(badLine) + " cannot be read";
            return TLoadResult::Damaged;
        }
        parsed = std::make_shared<const TKeys>(std::move(*read));
        parsedFile = file;
        keys = parsed;
        return TLoadResult::Ok;
    }

    // The current contents, or null if the file is damaged or unreadable.
    std::shared_ptr<const TKeys> Snapshot() const {
        std::shared_ptr<const TKeys> keys;
        if (Load(keys) == TLoadResult::Damaged)
            return nullptr;
        return keys;
    }

    bool Save(const TKeys& keys) const {
        const std::string temp = FilePath() + ".tmp";
        {
            TFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
            if (fd.Get() < 0 || !WriteAll(fd.Get(), Format(keys, rootName)) || fsync(fd.Get()) != 0) {
                unlink(temp.c_str());
                return false;
            }
        }
        if (rename(temp.c_str(), FilePath().c_str()) != 0) {
            unlink(temp.c_str());
            return false;
        }
        TFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0)
            fsync(dir.Get());
        return true;
    }

    // One locked read-modify-write cycle. `change` edits the keys and tells whether to save them.
    // False if the store cannot be written or is damaged (it is left as it is then).
    template <class Change> bool Modify(Change change) {
        if (folder.empty())
            return false;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        TFd lock(open((FilePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (lock.Get() < 0)
            return false;
        while (flock(lock.Get(), LOCK_EX) != 0)
            if (errno != EINTR)
                return false;
        std::shared_ptr<const TKeys> current;
        if (Load(current) == TLoadResult::Damaged)
            return false;
        TKeys keys = *current;
        if (!change(keys))
            return true;
        return Save(keys);
    }

    void SetValue(TValue value) {
        if (!openPath || !openWritable)
            throw TSettingsError("no key is open for writing");
        // A line break would end the line in the middle of the value and damage the file.
        if ((value.name + (value.kind == TKind::String ? value.text : "")).find_first_of("\r\n") !=
            std::string::npos)
            throw TSettingsError("the value \"" + value.name +
                                 "\" contains a line break, which the store cannot keep");
        const std::string path = *openPath;
        bool stored = Modify([&](TKeys& keys) {
            StoreValue(CreateKey(keys, path), value);
            return true;
        });
        if (!stored)
            throw TSettingsError("cannot store the value \"" + value.name + "\" in " +
                                 (problem.empty() ? FilePath() : problem));
    }

    // The open key's value of that name, from the current file; nullopt if there is none.
    std::optional<TValue> GetValue(const std::string& name) const {
        if (!openPath)
            return std::nullopt;
        std::shared_ptr<const TKeys> keys = Snapshot();
        if (!keys)
            return std::nullopt;
        const TKey* key = FindKey(*keys, *openPath);
        if (!key)
            return std::nullopt;
        const TValue* value = FindValue(*key, name);
        if (!value)
            return std::nullopt;
        return *value;
    }
};

TSettingsStore::TSettingsStore(TRootKey root) : impl_(std::make_unique<TImpl>()) {
    impl_->rootName = root == TRootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_CLASSES_ROOT";
    std::string home = ConfigHome();
    if (!home.empty())
        impl_->folder = home + "/arventa-registry";
}

TSettingsStore::~TSettingsStore() = default;

bool TSettingsStore::KeyExists(const std::string& path) const {
    std::optional<std::string> key = NormalizePath(path);
    if (!key)
        return false;
    std::shared_ptr<const TKeys> keys;
    switch (impl_->Load(keys)) {
    case TLoadResult::Missing:
        return key->empty();
    case TLoadResult::Damaged:
        // The key may well be there; it only cannot be opened.
        return true;
    case TLoadResult::Ok:
        break;
    }
    return key->empty() || FindKey(*keys, *key) != nullptr;
}

bool TSettingsStore::OpenKeyReadOnly(const std::string& path) {
    CloseKey();
    std::optional<std::string> key = NormalizePath(path);
    if (!key)
        return false;
    std::shared_ptr<const TKeys> keys = impl_->Snapshot();
    if (!keys || (!key->empty() && !FindKey(*keys, *key)))
        return false;
    impl_->openPath = *key;
    impl_->openWritable = false;
    return true;
}

bool TSettingsStore::OpenKey(const std::string& path, bool canCreate) {
    CloseKey();
    std::optional<std::string> key = NormalizePath(path);
    if (!key)
        return false;
    bool opened = false;
    if (canCreate) {
        opened = impl_->Modify([&](TKeys& keys) {
            if (key->empty() || FindKey(keys, *key))
                return false;
            CreateKey(keys, *key);
            return true;
        });
    } else {
        std::shared_ptr<const TKeys> keys = impl_->Snapshot();
        opened = keys && (key->empty() || FindKey(*keys, *key));
    }
    if (opened) {
        impl_->openPath = *key;
        impl_->openWritable = true;
    }
    return opened;
}

void TSettingsStore::CloseKey() {
    impl_->openPath.reset();
    impl_->openWritable = false;
}

bool TSettingsStore::ValueExists(const std::string& name) const {
    return impl_->GetValue(name).has_value();
}

int TSettingsStore::ReadInteger(const std::string& name) const {
    std::optional<TValue> value = impl_->GetValue(name);
    if (!value || value->kind != TKind::Dword)
        throw TSettingsError("the value \"" + name + "\" is missing or not an integer");
    return static_cast<int>(value->dword);
}

std::string TSettingsStore::ReadString(const std::string& name) const {
    std::optional<TValue> value = impl_->GetValue(name);
    if (!value || value->kind != TKind::String)
        throw TSettingsError("the value \"" + name + "\" is missing or not a string");
    return value->text;
}

void TSettingsStore::WriteInteger(const std::string& name, int value) {
    TValue entry;
    entry.name = name;
    entry.kind = TKind::Dword;
    entry.dword = static_cast<std::uint32_t>(value);
    impl_->SetValue(entry);
}

void TSettingsStore::WriteString(const std::string& name, const std::string& value) {
    TValue entry;
    entry.name = name;
    entry.text = value;
    impl_->SetValue(entry);
}

bool TSettingsStore::DeleteKey(const std::string& path) {
    std::optional<std::string> key = NormalizePath(path);
    if (!key || key->empty())
        return false;
    bool found = false;
    bool stored = impl_->Modify([&](TKeys& keys) {
        found = RemoveKeys(keys, *key);
        return found;
    });
    return stored && found;
}

const std::string& TSettingsStore::Problem() const {
    return impl_->problem;
}
