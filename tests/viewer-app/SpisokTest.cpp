// The selection dialog: the row it opens on, what confirming reads, and what leaves the record alone.
#include "Viewerfixture.h"

#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Contentstable.h"
#include "Dbfwriter.h"
#include "SpisokProsm.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Tests the dialog that lists a contents table and copies the confirmed row into the global
// _Stroka. Each test writes a small table, and most then show the dialog without running it
// modally, so that they can send keys and clicks and look at it in between. SetUp marks the record
// as "untouched", which shows whether a way out of the dialog has changed it. Damaged and empty
// fields are made by overwriting bytes of the finished file, before the dialog opens it.
TRowSpec Experiment(int number, const std::string& comment) {
    TRowSpec row;
    row.number = number;
    row.comment = comment;
    row.kolDatch = 1;
    row.sensors[0] = TorqueSlot();
    row.imDirData = "JAN-12\\D05\\Experiment.00" + std::to_string(number);
    return row;
}

// Byte offset of a field of a record in a contents table written with the archive's fields.
long FieldOffset(int record, const std::string& name) {
    const std::vector<TDbfField> fields = TArchiveLayout::ContentsFields();
    // A dBASE record begins with a one-byte deletion flag, so the first field is at offset 1.
    // After fields of 4 and 20 bytes the third would be at 25.
    long recordSize = 1;
    // The name has to be one of the contents fields; for another name this value stays and the
    // result points before the record.
    long offset = -1;
    for (const TDbfField& field : fields) {
        if (field.name == name)
            offset = recordSize;
        // The sum runs on after the field is found, because the full record size is needed to step
        // over earlier records.
        recordSize += field.length;
    }
    // A 68-byte header, 48 bytes for each field description and one terminator byte; ten fields
    // would make 549 bytes. Records count from 0.
    const long header = 68 + 48 * static_cast<long>(fields.size()) + 1;
    return header + record * recordSize + offset;
}

// Overwrites a field's first bytes.
void Damage(const QString& table, int record, const std::string& name, const QByteArray& bytes) {
    QFile file(table);
    // ReadWrite keeps the existing contents, whereas WriteOnly alone would cut the file to
    // nothing.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(FieldOffset(record, name)));
    file.write(bytes);
}

// Overwrites a numeric field with zero bytes, dBASE's empty value.
void EmptyField(const QString& table, int record, const std::string& name) {
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(FieldOffset(record, name)));
    // Four bytes are written whatever the field's length, so this suits four-byte numbers such as
    // MaxTime3.
    file.write(QByteArray(4, '\0'));
}

} // namespace

class SpisokTest : public TViewerTest {
protected:
    // Opens the dialog on its last row. The fields listed in emptied_ are blanked after the table
    // is written and before it is opened, so a test fills that list first.
    std::unique_ptr<TFSpisok> OpenDialog(const std::vector<TRowSpec>& rows) {
        const QString contents = MakeArchive(rows, false, false) + QStringLiteral("/Contents.dbf");
        for (const auto& [record, field] : emptied_)
            EmptyField(contents, record, field);
        auto dialog = std::make_unique<TFSpisok>(nullptr, contents);
        dialog->OpenTable();
        dialog->MoveLast();
        // show() returns at once, unlike exec(), so the test keeps control while the dialog is
        // open.
        dialog->show();
        return dialog;
    }

    void SetUp() override {
        TViewerTest::SetUp();
        // _Stroka is global and would otherwise carry values over from the test before.
        _Stroka = TStroka();
        _Stroka.NumberExp = QStringLiteral("untouched");
    }

    // Record, counted from 0, and field name of each number to blank in OpenDialog.
    std::vector<std::pair<int, std::string>> emptied_;
};

// Damaged dates in two rows: the grid paints every cell (no error leaves the model), each damaged cell is
// marked, one box for the table names the file, and an undamaged row is still confirmed.
TEST_F(SpisokTest, DamagedDatesAreMarkedCellsAndOneBoxNamingTheFile) {
    const QString contents =
        MakeArchive({Experiment(1, "a"), Experiment(2, "b"), Experiment(3, "c")}, false, false) +
        QStringLiteral("/Contents.dbf");
    // Two kinds of damage: a letter among the digits here, and below a value of eight digits whose
    // month 13 and day 40 do not exist.
    Damage(contents, 0, "DateStart", "20x20105");
    Damage(contents, 1, "DateStart", "20121340");
    TFSpisok dialog(nullptr, contents);
    dialog.OpenTable();
    dialog.MoveLast();
    dialog.show();
    dialog.DBGrid1->viewport()->repaint();
    // Painting meets the damaged cells, but the box may come later through the event loop, so the
    // test waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), size_t(1), 10000);
    QCoreApplication::processEvents();
    // The second painting reads the same damaged cells again and must not bring up another box.
    dialog.DBGrid1->viewport()->repaint();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(boxes_[0].Text.contains(QStringLiteral("Файл: Contents.dbf")))
        << boxes_[0].Text.toStdString();
    EXPECT_TRUE(boxes_[0].Text.contains(QStringLiteral("DateStart"))) << boxes_[0].Text.toStdString();
    QAbstractItemModel* model = dialog.DBGrid1->model();
    const QString mark = QStringLiteral("###");
    EXPECT_EQ(model->index(0, 2).data().toString(), mark);
    EXPECT_EQ(model->index(1, 2).data().toString(), mark);
    // The tooltip counts records from 1, so model row 1 is "record 2".
    EXPECT_TRUE(model->index(1, 2).data(Qt::ToolTipRole).toString().contains(QStringLiteral("record 2")));
    EXPECT_NE(model->index(2, 2).data().toString(), mark);
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral("a"));
    QTest::keyClick(dialog.DBGrid1, Qt::Key_Enter);
    EXPECT_EQ(_Stroka.CommentExp, QStringLiteral("c"));
}

TEST_F(SpisokTest, OpensOnLastRowAndShowsFourteenColumns) {
    auto dialog = OpenDialog({Experiment(1, "a"), Experiment(2, "b"), Experiment(3, "Пуск")});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выбор эксперимента для просмотра"));
    EXPECT_EQ(dialog->CurrentRow(), 2);
    const QAbstractItemModel* model = dialog->DBGrid1->model();
    ASSERT_EQ(model->columnCount(), 14);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" № "));
    EXPECT_EQ(model->headerData(12, Qt::Horizontal).toString(), QStringLiteral("Идент.4"));
    EXPECT_EQ(model->headerData(13, Qt::Horizontal).toString(), QStringLiteral("Тип датч. 4"));
    const auto titleAlignment = [model](int column) {
        return model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    EXPECT_EQ(titleAlignment(0), Qt::AlignCenter);
    EXPECT_EQ(titleAlignment(12), Qt::AlignCenter);
    // The alignment may also hold a vertical part, so only the horizontal bits are compared.
    EXPECT_EQ(titleAlignment(13) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("Пуск"));
    // Each slot takes two columns, identifier and type, with slot n starting at 4 + 2n: slot 1 at
    // column 6, slot 2 at 8, slot 4 at 12.
    EXPECT_EQ(model->index(2, 6).data().toString(), QStringLiteral("001000"));
    EXPECT_EQ(model->index(2, 8).data().toString(), QString()); // slot 2 not recorded
    EXPECT_EQ(dialog->focusWidget(), dialog->DBGrid1);
}

TEST_F(SpisokTest, EnterConfirmsTheCurrentRow) {
    TRowSpec chosen = Experiment(2, "Прогон на стенде №2");
    chosen.day = 17;
    chosen.timeStart = "14:05:07";
    chosen.timeStop = "14:35:00";
    chosen.kolDatch = 2;
    chosen.sensors[1] = TorqueSlot(90);
    chosen.sensors[1].id = "10b000";
    chosen.sensors[1].tip = "F-Typ";
    chosen.sensors[1].kolGraf = 1;
    chosen.sensors[1].unit = "N";
    chosen.sensors[1].limit = 0.1f; // stored widened, read back as a single-precision float
    chosen.skorost = "5000";
    auto dialog = OpenDialog({Experiment(1, "a"), chosen, Experiment(3, "c")});
    const QRect cell = dialog->DBGrid1->visualRect(dialog->DBGrid1->model()->index(1, 1));
    // The dialog opened on row 2, so the double-click is seen to move the current row to 1
    // although it confirms nothing.
    QTest::mouseDClick(dialog->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(dialog->isVisible()) << "a double-click does not confirm";
    EXPECT_FALSE(dialog->Confirmed());
    EXPECT_EQ(dialog->CurrentRow(), 1);
    QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);

    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(_Stroka.NumberExp, QStringLiteral("2"));
    EXPECT_EQ(_Stroka.CommentExp, QStringLiteral("Прогон на стенде №2"));
    EXPECT_EQ(_Stroka.DateStart, QDate(2012, 1, 17));
    EXPECT_EQ(_Stroka.TimeStart, QStringLiteral("14:05:07"));
    EXPECT_EQ(_Stroka.TimeStop, QStringLiteral("14:35:00"));
    EXPECT_EQ(_Stroka.KolDatch, 2);
    EXPECT_EQ(_Stroka.SkorostZap, QStringLiteral("5000"));
    EXPECT_EQ(_Stroka.ImDirData, QStringLiteral("JAN-12\\D05\\Experiment.002"));
    // Sensor() counts slots from 1, so Sensor(2) is what the test wrote into sensors[1].
    const TSensorEntry& s = _Stroka.Sensor(2);
    EXPECT_EQ(s.IDDatch, QStringLiteral("10b000"));
    EXPECT_EQ(s.TipDatch, QStringLiteral("F-Typ"));
    EXPECT_EQ(s.KolGraf, 1);
    EXPECT_EQ(s.MaxTime, 90);
    EXPECT_EQ(s.MaxBase, 100);
    EXPECT_EQ(s.MaxSpeed, 3000);
    EXPECT_EQ(s.MaxPower, 50);
    EXPECT_EQ(s.AverFactor, 10);
    EXPECT_EQ(s.NBaseVal, QStringLiteral("N"));
    // Exact comparison works because a float that is widened and narrowed again keeps its value.
    EXPECT_EQ(s.MaxDopustBase, 0.1f);
    EXPECT_EQ(_Stroka.Sensor(1).IDDatch, QStringLiteral("001000"));
}

TEST_F(SpisokTest, SlotsThreeAndFourOfATwoSensorExperimentAreRead) {
    TRowSpec row = Experiment(1, "two sensors");
    row.kolDatch = 2;
    row.sensors[1] = TorqueSlot();
    // Slots without a channel still carry numbers; distinct ones show that each is read from its place.
    row.sensors[2].maxTime = 33;
    row.sensors[2].averFactor = 3;
    row.sensors[3].maxPower = 44;
    row.sensors[3].limit = 4.5;
    auto dialog = OpenDialog({row});
    // The handler is called directly and returns whether the row was read, so a failure stops the
    // test before the values are compared.
    ASSERT_TRUE(dialog->BBOkClick());
    EXPECT_EQ(_Stroka.Sensor(3).KolGraf, 0);
    EXPECT_EQ(_Stroka.Sensor(3).MaxTime, 33);
    EXPECT_EQ(_Stroka.Sensor(3).AverFactor, 3);
    EXPECT_EQ(_Stroka.Sensor(3).IDDatch, QString());
    EXPECT_EQ(_Stroka.Sensor(4).MaxPower, 44);
    EXPECT_EQ(_Stroka.Sensor(4).MaxDopustBase, 4.5f);
}

TEST_F(SpisokTest, EscapeAndCloseBoxLeaveTheRecordUnchanged) {
    const std::vector<std::pair<const char*, std::function<void(TFSpisok&)>>> ways = {
        {"Escape", [](TFSpisok& d) { QTest::keyClick(d.DBGrid1, Qt::Key_Escape); }},
        {"close box", [](TFSpisok& d) { d.close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        auto dialog = OpenDialog({Experiment(1, "a"), Experiment(2, "b")});
        // Moving to another row first shows that browsing alone does not write into the record.
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Up);
        EXPECT_EQ(dialog->CurrentRow(), 0);
        leave(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(_Stroka.NumberExp, QStringLiteral("untouched"));
    }
}

TEST_F(SpisokTest, EmptyTableCannotBeConfirmed) {
    auto dialog = OpenDialog({});
    EXPECT_EQ(dialog->RowCount(), 0);
    // With no row there is nothing to read: the button is disabled, and Return is ignored without
    // a message box.
    EXPECT_FALSE(dialog->BBOk->isEnabled());
    QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->Confirmed());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(_Stroka.NumberExp, QStringLiteral("untouched"));
}

TEST_F(SpisokTest, EmptyNumberFailsTheConfirmationWithoutTouchingTheRecord) {
    emptied_ = {{0, "MaxTime3"}};
    {
        auto dialog = OpenDialog({Experiment(1, "a")});
        // The same unreadable row is tried twice, by key and by button, because the two end
        // differently.
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Enter);
        EXPECT_TRUE(dialog->isVisible()) << "Enter keeps the dialog open when the row cannot be read";
        dialog->BBOk->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << "the OK button ends with Cancel";
    }
    // One box for each of the two attempts.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].Icon, TMsgIcon::Error);
    EXPECT_TRUE(boxes_[0].Text.contains(QStringLiteral("MaxTime3"))) << boxes_[0].Text.toStdString();
    // The number field itself is readable, yet it was not copied: a row that fails in one field
    // leaves nothing of itself in the record.
    EXPECT_EQ(_Stroka.NumberExp, QStringLiteral("untouched"));
}

TEST_F(SpisokTest, TableLackingAFieldDoesNotOpen) {
    std::vector<TDbfField> fields = TArchiveLayout::ContentsFields();
    fields.pop_back(); // SkorostZap
    const QString path = MakeFolder(QStringLiteral("short")) + QStringLiteral("/Contents.dbf");
    TDbfWriter::Create(path.toStdString(), fields, {2012, 1, 5});
    try {
        // The fields are checked when the table is opened, so the constructor throws before any
        // record is read.
        TContentsTable table(path.toStdString());
        FAIL() << "opened a table without SkorostZap";
    } catch (const TArchiveError& error) {
        // The error has to name the missing field, not merely report a failure.
        EXPECT_NE(std::string(error.what()).find("SkorostZap"), std::string::npos) << error.what();
    }
}
