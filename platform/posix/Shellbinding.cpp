// File-type bindings on Linux, through the freedesktop files of the user's data and configuration folders.
#include "Shellbinding.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kDefaultsSection[] = "[Default Applications]";

// An XDG base folder: the variable if it holds an absolute path, else the fallback below the home folder.
fs::path BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home && home[0])
        return fs::path(home) / fallback;
    if (const passwd* entry = getpwuid(getuid()))
        return fs::path(entry->pw_dir) / fallback;
    return fs::path();
}

fs::path DataHome() {
    return BaseFolder("XDG_DATA_HOME", ".local/share");
}
fs::path ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", ".config");
}

fs::path PackagePath(const TFileTypeBinding& binding) {
    std::string name = binding.mimeType;
    for (char& c : name)
        if (c == '/')
            c = '-';
    return DataHome() / "mime" / "packages" / (name + ".xml");
}

fs::path DesktopPath(const TFileTypeBinding& binding) {
    return DataHome() / "applications" / binding.desktopId;
}

// Writes a whole file through a temporary one, so that a reader never sees it half written.
bool WriteFile(const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    fs::rename(temp, path, error);
    if (error)
        fs::remove(temp, error);
    return !error;
}

bool RemoveFile(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    return !error;
}

std::string XmlText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string PackageText(const TFileTypeBinding& binding) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           XmlText(binding.mimeType) + "\">\n    <comment>" + XmlText(binding.description) +
           "</comment>\n    <glob pattern=\"*." + XmlText(binding.extension) +
           "\"/>\n  </mime-type>\n</mime-info>\n";
}

// A desktop entry's string value: backslashes and line breaks are escaped.
std::string EntryText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The program as the first word of an Exec line: always quoted, so that blanks and reserved characters in
// the folder are safe; inside the quotes " ` $ \ take a backslash, and a field code's % is doubled.
std::string ExecProgram(const std::string& program) {
    std::string out = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return out + '"';
}

fs::path ProgramPath(const TFileTypeBinding& binding) {
    if (binding.programFolder.empty())
        return binding.programName;
    return fs::path(binding.programFolder) / binding.programName;
}

// The program's icon, an image beside it with its name; empty if it has none.
std::string IconPath(const TFileTypeBinding& binding) {
    if (binding.programFolder.empty())
        return std::string();
    for (const char* suffix : {".svg", ".png", ".xpm"}) {
        fs::path icon = fs::path(binding.programFolder) / (binding.programName + suffix);
        std::error_code error;
        if (fs::is_regular_file(icon, error))
            return icon.string();
    }
    return std::string();
}

std::string DesktopText(const TFileTypeBinding& binding) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" +
                       EntryText(binding.programName) + "\nComment=" + EntryText(binding.description) +
                       "\nExec=" + EntryText(ExecProgram(ProgramPath(binding).string())) + " %f\n";
    const std::string icon = IconPath(binding);
    if (!icon.empty())
        text += "Icon=" + EntryText(icon) + "\n";
    // The entry exists to open files; it does not belong in the applications menu.
    return text + "MimeType=" + binding.mimeType + ";\nNoDisplay=true\nTerminal=false\n";
}

// ---- mimeapps.list --------------------------------------------------------------------------------

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The key of a "key=value" line, or empty.
std::string LineKey(const std::string& line) {
    std::size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : Trim(line.substr(0, equals));
}

// Where the defaults section's lines are: [first, second); nullopt if the file has none.
std::optional<std::pair<std::size_t, std::size_t>> DefaultsSection(const std::vector<std::string>& lines) {
    std::size_t header = 0;
    while (header < lines.size() && Trim(lines[header]) != kDefaultsSection)
        ++header;
    if (header == lines.size())
        return std::nullopt;
    std::size_t end = header + 1;
    while (end < lines.size() && Trim(lines[end]).rfind('[', 0) != 0)
        ++end;
    return std::make_pair(header + 1, end);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

bool SetDefaultApplication(const TFileTypeBinding& binding) {
    const fs::path path = ConfigHome() / "mimeapps.list";
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = binding.mimeType + "=" + binding.desktopId + ";";
    const auto section = DefaultsSection(lines);
    if (!section) {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.push_back("");
        lines.push_back(kDefaultsSection);
        lines.push_back(entry);
        return WriteFile(path, JoinLines(lines));
    }
    const auto [begin, end] = *section;
    for (std::size_t i = begin; i < end; ++i) {
        if (LineKey(lines[i]) == binding.mimeType) {
            lines[i] = entry;
            return WriteFile(path, JoinLines(lines));
        }
    }
    // After the section's last entry, before the blank lines that separate it from the next one.
    std::size_t at = end;
    while (at > begin && Trim(lines[at - 1]).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    return WriteFile(path, JoinLines(lines));
}

// Takes our desktop entry out of the type's default list; another program the user chose stays.
bool ClearDefaultApplication(const TFileTypeBinding& binding) {
    const fs::path path = ConfigHome() / "mimeapps.list";
    std::vector<std::string> lines = ReadLines(path);
    const auto section = DefaultsSection(lines);
    if (!section)
        return true;
    for (std::size_t i = section->first; i < section->second; ++i) {
        if (LineKey(lines[i]) != binding.mimeType)
            continue;
        std::string kept;
        std::stringstream list(lines[i].substr(lines[i].find('=') + 1));
        for (std::string id; std::getline(list, id, ';');)
            if (!Trim(id).empty() && Trim(id) != binding.desktopId)
                kept += Trim(id) + ";";
        if (kept.empty())
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        else
            lines[i] = binding.mimeType + "=" + kept;
        return WriteFile(path, JoinLines(lines));
    }
    return true;
}

// Rebuilds the user's MIME database, quietly; nothing happens where the tool is not installed.
void UpdateMimeDatabase() {
    const std::string folder = (DataHome() / "mime").string();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY,
                                         0);
    std::string program = "update-mime-database";
    char* argv[] = {program.data(), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

bool ShellHasOwnBindings() {
    return true;
}

bool BindFileType(const TFileTypeBinding& binding) {
    if (DataHome().empty() || ConfigHome().empty())
        return false;
    bool ok = WriteFile(PackagePath(binding), PackageText(binding));
    UpdateMimeDatabase();
    ok = WriteFile(DesktopPath(binding), DesktopText(binding)) && ok;
    return SetDefaultApplication(binding) && ok;
}

bool UnbindFileType(const TFileTypeBinding& binding) {
    if (DataHome().empty() || ConfigHome().empty())
        return false;
    bool ok = RemoveFile(PackagePath(binding));
    UpdateMimeDatabase();
    ok = RemoveFile(DesktopPath(binding)) && ok;
    return ClearDefaultApplication(binding) && ok;
}
