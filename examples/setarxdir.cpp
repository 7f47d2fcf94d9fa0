// setarxdir: points the suite's archive setting (ARXDIR) at a folder, and changes nothing else.
#include "Settingsstore.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// The path is relative to the root key each store is built with, HKEY_CURRENT_USER here, so the
// messages put that root in front when they print it.
const char* GlobalKey = "Software\\Arventa\\Dynavel\\Config\\Global";

// A missing key, a key that cannot be opened and a missing value all come back as an empty string.
// The caller cannot tell them apart from the result alone.
std::string Current() {
    TSettingsStore store(TRootKey::CurrentUser);
    if (!store.OpenKeyReadOnly(GlobalKey) || !store.ValueExists("ARXDIR")) {
        return {};
    }
    return store.ReadString("ARXDIR");
}

} // namespace

int main(int argc, char** argv) {
    // A request for help shares exit code 2 and standard error with a wrong argument count;
    // failures further down return 1.
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr,
                     "Usage: setarxdir FOLDER   sets ARXDIR under HKEY_CURRENT_USER\\%s\n"
                     "       setarxdir --show   prints it\n",
                     GlobalKey);
        return 2;
    }
    try {
        // Read before any write, because --show prints this value and the final message compares
        // with it. If the reading throws, the run ends with 1 and the setting is untouched.
        const std::string before = Current();
        if (std::strcmp(argv[1], "--show") == 0) {
            TSettingsStore store(TRootKey::CurrentUser);
            // Current() hides a failed opening, so the key is opened again here: one that exists
            // but reports a problem gives exit code 1, while an absent one prints an empty line
            // and gives 0.
            if (store.KeyExists(GlobalKey) && !store.OpenKeyReadOnly(GlobalKey) && !store.Problem().empty()) {
                std::fprintf(stderr, "setarxdir: %s\n", store.Problem().c_str());
                return 1;
            }
            std::printf("%s\n", before.c_str());
            return 0;
        }
        auto path = std::filesystem::absolute(argv[1]).lexically_normal();
        // "data/arx/" run from /home/u becomes /home/u/data/arx/, whose file name is empty, so the
        // parent /home/u/data/arx is taken. A bare root such as "/" is its own parent and stays as
        // it is.
        if (!path.has_filename() && path.has_parent_path()) {
            path = path.parent_path(); // no trailing separator: the viewer adds its own
        }
        const std::string folder = path.string();
        TSettingsStore store(TRootKey::CurrentUser);
        if (!store.OpenKey(GlobalKey, true)) {
            const std::string why = store.Problem().empty() ? "" : ": " + store.Problem();
            std::fprintf(stderr, "setarxdir: cannot open HKEY_CURRENT_USER\\%s for writing%s\n", GlobalKey,
                         why.c_str());
            return 1;
        }
        store.WriteString("ARXDIR", folder);
        store.CloseKey();
        std::printf("ARXDIR = %s", folder.c_str());
        // The old value is shown only if there was one and it differs, so repeating the same
        // command prints just the new folder.
        if (!before.empty() && before != folder) {
            std::printf(" (was %s)", before.c_str());
        }
        std::printf("\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "setarxdir: %s\n", error.what());
        return 1;
    }
}
