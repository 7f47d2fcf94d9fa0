// Filbind run as the real program, with the settings store and the desktop's files in folders of its own
// below HOME (ctest gives the test binary its own HOME and XDG folders).
#pragma once

#include "Settingsstore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace filbindtest {

const std::string kMimeType = "application/x-dynavel-kfx";
const std::string kDesktopId = "arventa-setvane.desktop";
const std::string kDescription = "Файлы конфигурации Dynavel";

inline std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct TResult {
    int exitCode = -1;
    std::string out, err;
};

class FilbindTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        root = home;
        ASSERT_NE(root.filename().string().find("filbind_"), std::string::npos) << "run through ctest";
        Reset();
        configHome = std::getenv("XDG_CONFIG_HOME");
        dataHome = std::getenv("XDG_DATA_HOME");
    }

    // Empties the home folder: no settings, no desktop files.
    void Reset() const {
        fs::remove_all(root);
        fs::create_directories(root);
    }

    // Runs a command line with standard output and error captured.
    TResult Shell(const std::string& command) const {
        const fs::path out = root / "stdout.txt", err = root / "stderr.txt";
        // A desktop session of the caller would make xdg-mime ask that desktop instead of the files.
        const std::string line = "env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION "
                                 "-u GNOME_DESKTOP_SESSION_ID " +
                                 command + " >" + Quoted(out) + " 2>" + Quoted(err);
        TResult result;
        int status = std::system(line.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = Read(out);
        result.err = Read(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    TResult Filbind(const std::vector<std::string>& arguments) const {
        std::string command = Quoted(FILBIND_PROGRAM);
        for (const std::string& argument : arguments)
            command += " " + Quoted(argument);
        return Shell(command);
    }

    std::string DefaultApplication() const {
        TResult result = Shell("xdg-mime query default " + kMimeType);
        return result.out;
    }

    // Every file below the test's home with its contents.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files[entry.path().string()] = Read(entry.path());
        return files;
    }

    static std::string DefaultValue(const std::string& key) {
        TSettingsStore classes(TRootKey::ClassesRoot);
        if (!classes.OpenKeyReadOnly(key) || !classes.ValueExists(""))
            return "<missing>";
        return classes.ReadString("");
    }

    static void SetSuiteKey(const std::string* sourcePath) {
        TSettingsStore user(TRootKey::CurrentUser);
        ASSERT_TRUE(user.OpenKey("Software\\Arventa\\Dynavel", true));
        if (sourcePath)
            user.WriteString("SourcePath", *sourcePath);
        else
            user.WriteInteger("Other", 1);
    }

    fs::path root, configHome, dataHome;
};

} // namespace filbindtest
