#include "Recordcheck.h"

#include "Archivenames.h"
#include "Dbfreader.h"
#include "Textschema.h"

#include <exception>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The data table whose file this process has open (Linux tells it through /proc): the recorder's own,
// even while other recorders make folders in the same day.
std::string OpenDataTableFolder(const std::set<fs::path>& candidates) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && candidates.count(target.parent_path()) != 0)
            return target.parent_path().string();
    }
    return {};
}

std::string SlotText(int slot) {
    return "channel " + std::to_string(slot);
}

} // namespace

TRecordCheck::TRecordCheck(const std::string& archive) : archive_(archive), before_(Folders()) {}

std::set<fs::path> TRecordCheck::Folders() const {
    std::set<fs::path> folders;
    std::error_code error;
    for (const auto& month : fs::directory_iterator(archive_, error))
        for (const auto& day : fs::directory_iterator(month.path(), error))
            for (const auto& experiment : fs::directory_iterator(day.path(), error))
                if (experiment.path().filename().string().rfind("Experiment.", 0) == 0)
                    folders.insert(fs::canonical(experiment.path(), error));
    return folders;
}

void TRecordCheck::AfterStart() {
    std::set<fs::path> made;
    for (const auto& folder : Folders())
        if (before_.count(folder) == 0)
            made.insert(folder);
    if (made.empty())
        return;
    std::string folder = OpenDataTableFolder(made);
    // Where the process's files cannot be listed, the newest folder made meanwhile; with one recorder it
    // is the only one.
    if (folder.empty())
        folder = made.rbegin()->string();
    // Shown below the archive as the user named it.
    std::error_code error;
    const fs::path below = fs::relative(folder, fs::canonical(archive_, error), error);
    folder_ = error || below.empty() ? folder : (fs::path(archive_) / below).string();
}

bool TRecordCheck::Listed() const {
    try {
        TDbfReader contents(TArchiveNames::Join(archive_, TArchiveNames::ContentsFile));
        const int field = contents.RequireField("ImDirData");
        for (int row = 0; row < contents.RecordCount(); ++row) {
            const fs::path listed = TArchiveNames::FromStored(archive_, contents.AsText(row, field));
            std::error_code error;
            if (fs::equivalent(listed, folder_, error))
                return true;
        }
    } catch (const std::exception&) {
        // An unreadable table lists nothing.
    }
    return false;
}

std::string TRecordCheck::Missing(const std::array<bool, 4>& slots, int64_t rows) const {
    if (folder_.empty())
        return "no experiment folder was made in " + archive_;
    std::string missing;
    auto add = [&missing](const std::string& what) { missing += (missing.empty() ? "" : "; ") + what; };
    for (int slot = 1; slot <= 4; ++slot) {
        if (!slots[slot - 1])
            continue;
        const std::string table = TArchiveNames::Join(folder_, TArchiveNames::DataTableFile(slot));
        std::error_code error;
        const auto bytes = fs::file_size(table, error);
        int64_t written = -1;
        try {
            if (!error)
                written = static_cast<int64_t>(bytes) /
                          (TTextSchema::Read(TArchiveNames::SchemaPath(table)).RowWidth() + 2);
        } catch (const std::exception&) {
        }
        if (written < 0)
            add(SlotText(slot) + " has no data table");
        else if (written != rows)
            add(SlotText(slot) + " has " + std::to_string(written) + " of its " + std::to_string(rows) +
                " rows");
        // A list that could not be written may be there, empty: a recorded channel's has its End line.
        const auto events =
            fs::file_size(TArchiveNames::Join(folder_, TArchiveNames::EventListFile(slot)), error);
        if (error || (events == 0 && rows > 0))
            add(SlotText(slot) + " has no event list");
    }
    if (!Listed())
        add("the contents table does not list " + folder_);
    return missing;
}
