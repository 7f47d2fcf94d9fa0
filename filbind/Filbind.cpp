#include "Filbind.h"

#include "Alertbox.h"
#include "Settingsstore.h"
#include "Shellbinding.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The texts are UTF-8 in the store on every platform; plain literals are Windows-1251 in Windows builds.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

const char kSuiteKey[] = "Software\\Arventa\\Dynavel";
const char kExtensionKey[] = ".kfx";
const char kTypeKey[] = "kfxfile";

TFileTypeBinding DesktopBinding(const std::string& programFolder) {
    TFileTypeBinding binding;
    binding.mimeType = "application/x-dynavel-kfx";
    binding.extension = "kfx";
    binding.description = Utf8(u8"Файлы конфигурации Dynavel");
    binding.desktopId = "arventa-setvane.desktop";
    binding.programName = "Setvane";
    binding.programFolder = programFolder;
    return binding;
}

} // namespace

int TFilbind::Run(const std::string& argument) {
    if (argument.empty())
        return 1;
    return argument[0] == '1' ? Register() : Remove();
}

TFilbind::TSuiteSettings TFilbind::ReadSuiteSettings() {
    TSuiteSettings settings;
    TSettingsStore user(TRootKey::CurrentUser);
    if (!user.KeyExists(kSuiteKey))
        return settings;
    if (!user.OpenKeyReadOnly(kSuiteKey)) {
        settings.readable = false;
        return settings;
    }
    try {
        if (user.ValueExists("SourcePath"))
            settings.sourcePath = user.ReadString("SourcePath");
    } catch (const TSettingsError&) {
        // A "SourcePath" of another type names no folder; the values are written without one.
    }
    user.CloseKey();
    return settings;
}

int TFilbind::Register() {
    const TSuiteSettings suite = ReadSuiteSettings();
    if (!suite.readable) {
        ShowAlertBox(Utf8(u8"Программа регистации расширения .kfx"),
                     Utf8(u8"Невозможно открыть раздел системного реестра"));
        return 1;
    }
    const std::string folder = suite.sourcePath ? *suite.sourcePath + "\\SYSTEM" : std::string();
    // In this order: the extension, the type, its icon, its open command. The blank in "Setvane .exe" is
    // what the suite's other programs expect to find.
    const std::vector<std::pair<std::string, std::string>> values = {
        {kExtensionKey, "kfxfile"},
        {kTypeKey, Utf8(u8"Файлы конфигурации Dynavel")},
        {"kfxfile\\DefaultIcon", folder + "\\Setvane.exe,0"},
        {"kfxfile\\shell\\open\\command", folder + "\\Setvane .exe \"%1\""},
    };
    TSettingsStore classes(TRootKey::ClassesRoot);
    for (const auto& [key, data] : values) {
        try {
            // A key that cannot be opened or written is passed over; the others are still written.
            if (classes.OpenKey(key, true))
                classes.WriteString("", data);
        } catch (const TSettingsError&) {
        }
        classes.CloseKey();
    }
    BindOnDesktop(suite.sourcePath.value_or(""));
    return 0;
}

// The desktop's binding names the same program with the platform's separator. Without an installation
// folder it could only name a program that does not resolve, so none is written and the user is told.
void TFilbind::BindOnDesktop(const std::string& sourcePath) {
    if (!ShellHasOwnBindings())
        return;
    if (sourcePath.empty()) {
        std::fputs("Filbind: SourcePath under HKEY_CURRENT_USER\\Software\\Arventa\\Dynavel is missing or "
                   "empty; no desktop entry and no default application were written for .kfx files\n",
                   stderr);
        return;
    }
    BindFileType(DesktopBinding((std::filesystem::path(sourcePath) / "SYSTEM").string()));
}

int TFilbind::Remove() {
    TSettingsStore classes(TRootKey::ClassesRoot);
    // A key that is already missing is no error.
    classes.DeleteKey(kExtensionKey);
    classes.DeleteKey(kTypeKey);
    UnbindFileType(DesktopBinding(""));
    return 0;
}
