/*
 * Gives each viewer test a private environment and writes the archives it reads. A single
 * QApplication is registered as a Google Test global environment; around each test, SetUp
 * redirects the settings folder, makes the temporary folder current and records message boxes, and
 * TearDown reverses this. MakeArchive writes the contents table row by row, passes each recorded
 * slot to WriteSlotFiles, and can then point ARXDIR at the result through WriteString. The
 * remaining helpers turn recorded boxes into comparable strings and drive a blocking modal widget
 * from a timer.
 */
#include "Viewerfixture.h"

#include "Archivelayout.h"
#include "Archivenames.h"
#include "Cp1251.h"
#include "Dbfwriter.h"
#include "Eventline.h"
#include "Numberformat.h"
#include "Settingsstore.h"
#include "Texttablewriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdlib>

namespace {

// One application object for the whole test program, on the offscreen platform.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps referring to argc and argv for its whole life, so they are static
        // rather than locals of SetUp.
        static int argc = 1;
        static char name[] = "viewer_app_test";
        static char* argv[] = {name, nullptr};
        // The platform plugin is chosen in the QApplication constructor; set any later, this
        // variable would have no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Zeridodo"));
    }
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }

private:
    QApplication* application_ = nullptr;
};

// The initializer runs before main, so the environment is registered by the time the tests start.
// Google Test takes ownership of it, which is why nothing here deletes it.
const auto* const Registered = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

const char* IconName(TMsgIcon icon) {
    switch (icon) {
    case TMsgIcon::Error:
        return "error";
    case TMsgIcon::Warning:
        return "warning";
    case TMsgIcon::None:
        break;
    }
    return "plain";
}

// The folder must exist already; MakeArchive creates it before calling. Fields are filled by
// position, so the order of the SetField calls has to match the schema chosen for the slot.
void WriteSlotFiles(const std::string& folder, int slot, const TSlotSpec& spec) {
    std::vector<std::string> events = spec.events;
    // The default end time is that of the last row written below: 19 * 0.01 = 0.19.
    if (events.empty())
        events = {TEventLine::Line(EventStart, 1, 0.0), TEventLine::Line(EventEnd, 2, 0.19)};
    TEventLine::WriteList(TArchiveNames::Join(folder, TArchiveNames::EventListFile(slot)), events);
    // One flag picks both the schema and the fields set per row, so the two agree: kolGraf 3 gives
    // six fields, kolGraf 1 gives four.
    const bool speedAndPower = spec.kolGraf > 1;
    TTextTableWriter table(TArchiveNames::Join(folder, TArchiveNames::DataTableFile(slot)),
                           TArchiveLayout::DataTableSchema(slot, speedAndPower));
    for (int row = 0; row < 20; ++row) {
        // Values follow from the row index and so can be predicted: row 7 holds the value 7 and,
        // with the extra columns, 107 and 14.
        int field = 0;
        table.Append();
        table.SetField(field++, TNumberFormat::Fixed(row * 0.01, 4, ','));
        table.SetField(field++, std::to_string(row));
        if (speedAndPower) {
            table.SetField(field++, std::to_string(100 + row));
            table.SetField(field++, std::to_string(row * 2));
        }
        table.SetField(field++, "23,5");
        table.SetField(field++, row == 0 ? "1-Start" : "");
        table.Post();
    }
    table.Close();
}

} // namespace

// With kolGraf 3, WriteSlotFiles adds the two extra columns for this slot. Just the time span
// varies between callers.
TSlotSpec TorqueSlot(int maxTime) {
    TSlotSpec slot;
    slot.id = "001000";
    slot.tip = "T20WN";
    slot.kolGraf = 3;
    slot.maxTime = maxTime;
    slot.maxBase = 100;
    slot.maxSpeed = 3000;
    slot.maxPower = 50;
    slot.averFactor = 10;
    slot.unit = "Nm";
    slot.limit = 80;
    return slot;
}

std::string Box(TMsgIcon icon, const QString& caption, const QString& text) {
    return std::string(IconName(icon)) + "|" + caption.toStdString() + "|" + text.toStdString();
}

// The order of the calls is kept, so comparing the result checks number and sequence as well as
// content.
std::vector<std::string> Boxes(const std::vector<TMsgBoxCall>& calls) {
    std::vector<std::string> result;
    for (const TMsgBoxCall& call : calls)
        result.push_back(Box(call.Icon, call.Caption, call.Text));
    return result;
}

// A failed assertion here makes Google Test skip the test body, so no test runs without its
// temporary folder.
void TViewerTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(MakeFolder(QStringLiteral("config"))));
    oldCurrent_ = QDir::currentPath();
    QDir::setCurrent(Root());
    // The hook captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    TMsgBox::SetHook([this](const TMsgBoxCall& call) { boxes_.push_back(call); });
}

void TViewerTest::TearDown() {
    TMsgBox::SetHook({});
    // Leaves the temporary folder before dir_ is destroyed and removes it.
    QDir::setCurrent(oldCurrent_);
    qunsetenv("XDG_CONFIG_HOME");
}

// mkpath also creates missing parents and accepts a folder that exists, so repeated calls for one
// path are fine.
QString TViewerTest::MakeFolder(const QString& relative) const {
    const QString path = QDir(Root()).filePath(relative);
    QDir().mkpath(path);
    return path;
}

void TViewerTest::WriteString(const std::string& key, const std::string& name,
                              const std::string& value) const {
    TSettingsStore store(TRootKey::CurrentUser);
    ASSERT_TRUE(store.OpenKey(key, true));
    store.WriteString(name, value);
}

void TViewerTest::WriteInteger(const std::string& key, const std::string& name, int value) const {
    TSettingsStore store(TRootKey::CurrentUser);
    ASSERT_TRUE(store.OpenKey(key, true));
    store.WriteInteger(name, value);
}

// EXPECT_TRUE is used because ASSERT_TRUE needs a function that returns void; after a failed open
// the read still runs and the test is marked as failed.
int TViewerTest::ReadInteger(const std::string& key, const std::string& name) const {
    TSettingsStore store(TRootKey::CurrentUser);
    EXPECT_TRUE(store.OpenKeyReadOnly(key));
    return store.ReadInteger(name);
}

// The path lies below the folder SetUp put in XDG_CONFIG_HOME, and the two must stay in step.
void TViewerTest::DamageStore() const {
    QFile file(MakeFolder(QStringLiteral("config/arventa-registry")) +
               QStringLiteral("/HKEY_CURRENT_USER.reg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("this is not a registry file\n[unterminated\n");
}

QString TViewerTest::MakeArchive(const std::vector<TRowSpec>& rows, bool setArxdir, bool withFiles) {
    const QString archive = MakeFolder(QStringLiteral("archive"));
    const std::string root = archive.toStdString();
    const std::string contents = TArchiveNames::Join(root, TArchiveNames::ContentsFile);
    TDbfWriter::Create(contents, TArchiveLayout::ContentsFields(), {2012, 1, 5});
    TDbfWriter writer(contents);
    // Fields are looked up by name, so this code does not depend on the column order of the
    // layout.
    const auto field = [&writer](const std::string& name) { return writer.FieldIndex(name); };
    for (const TRowSpec& row : rows) {
        writer.Append();
        writer.SetInteger(field("NumberExp"), row.number);
        writer.SetText(field("CommentExp"), TCp1251::FromUtf8(row.comment));
        writer.SetDate(field("DateStart"), {row.year, row.month, row.day});
        writer.SetText(field("TimeStart"), row.timeStart);
        writer.SetText(field("TimeStop"), row.timeStop);
        writer.SetInteger(field("KolDatch"), row.kolDatch);
        // All four slots are written even if unrecorded; those carry the zeros and empty texts of
        // a default TSlotSpec. Slots count from 1, the array from 0.
        for (int slot = 1; slot <= 4; ++slot) {
            const TSlotSpec& s = row.sensors[static_cast<std::size_t>(slot - 1)];
            const auto slotField = [&](const char* stem) {
                return field(TArchiveLayout::SlotField(stem, slot));
            };
            writer.SetText(slotField("IDDatch"), s.id);
            writer.SetText(slotField("TipDatch"), s.tip);
            writer.SetInteger(slotField("KolGraf"), s.kolGraf);
            writer.SetInteger(slotField("MaxTime"), s.maxTime);
            writer.SetInteger(slotField("MaxBase"), s.maxBase);
            writer.SetInteger(slotField("MaxSpeed"), s.maxSpeed);
            writer.SetInteger(slotField("MaxPower"), s.maxPower);
            writer.SetInteger(slotField("AverFactor"), s.averFactor);
            writer.SetText(slotField("NBaseVal"), s.unit);
            writer.SetDouble(slotField("MaxDopustBase"), s.limit);
        }
        writer.SetText(field("ImDirData"), row.imDirData);
        writer.SetText(field("SkorostZap"), row.skorost);
        writer.Post({2012, 1, 5});
        if (!withFiles)
            continue;
        const std::string folder = TArchiveNames::FromStored(root, row.imDirData);
        QDir().mkpath(QString::fromStdString(folder));
        for (int slot = 1; slot <= 4; ++slot) {
            const TSlotSpec& s = row.sensors[static_cast<std::size_t>(slot - 1)];
            // kolGraf 0 marks a slot that was not recorded, so it gets no files.
            if (s.kolGraf != 0)
                WriteSlotFiles(folder, slot, s);
        }
    }
    // Closed before the archive is announced or returned, so no reader meets a table still being
    // written.
    writer.Close();
    if (setArxdir)
        WriteString("Software\\Arventa\\Dynavel\\Config\\Global", "ARXDIR", root);
    return archive;
}

// The trigger normally blocks in the modal's own event loop, so the action has to come from a
// timer started beforehand. The action must close the modal, or the trigger does not return.
void WithModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& action) {
    bool done = false;
    // Polls until the modal widget is up; the trigger's own event loop delivers the timer.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || done)
            return;
        // Set before the action runs: the action may process events itself, and a further tick
        // must not start it again.
        done = true;
        timer->stop();
        action(modal);
    });
    timer->start();
    trigger();
    // The timer's handler refers to locals of this function, so it has to be gone before they are.
    delete timer;
    EXPECT_TRUE(done) << "no modal widget was shown";
}
