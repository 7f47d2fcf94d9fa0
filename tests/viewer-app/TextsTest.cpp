// Every text the viewer shows, written out literally: captions, hints, labels, column titles, chart and
// axis titles, and the texts and captions of its message boxes. The texts are read from the live widgets
// (and the boxes from the box sink), never from the viewer's own text tables, so that a changed text in
// the code shows here.
#include "Viewerfixture.h"

#include "FZeridodo.h"
#include "GrafikFrm.h"
#include "KanalProsm.h"
#include "SpisokProsm.h"

#include "qcustomplot.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <set>

namespace {

// What a window shows, by kind of text.
struct TShown {
    // Sets merge equal texts, so a check can tell that a text occurs somewhere in the window, but
    // not how often or on which widget.
    std::set<QString> captions; // window titles, labels, button and action captions
    std::set<QString> hints;    // tool tips of actions and widgets
    std::set<QString> columns;  // column titles of grids
    // Only the first row of each grid is gathered.
    std::set<QString> cells;    // cells of grids
    std::set<QString> chart;    // chart titles, axis titles, series titles
};

// Reads through the model, so it serves table widgets and views with a separate model alike. A
// view that has no model yet adds nothing.
void AddItemView(const QAbstractItemView* view, TShown& shown) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int column = 0; column < model->columnCount(); ++column) {
        shown.columns.insert(model->headerData(column, Qt::Horizontal).toString());
        // A grid may keep its titles in the first row of cells instead of the header, so that row
        // is read too. The check keeps an empty grid from adding blank cells.
        if (model->rowCount() > 0)
            shown.cells.insert(model->index(0, column).data().toString());
    }
}

void AddChart(QCustomPlot* plot, TShown& shown) {
    // The recursive walk also reaches text elements in nested layouts. qobject_cast yields null
    // for anything that is not a text element, including the null entry of an empty layout cell.
    for (QCPLayoutElement* element : plot->plotLayout()->elements(true))
        if (auto* text = qobject_cast<QCPTextElement*>(element))
            shown.chart.insert(text->text());
    // axes() returns the axes of all four sides, hidden ones included, so titles and empty labels
    // of axes that are not drawn land in the set as well.
    for (QCPAxisRect* rect : plot->axisRects())
        for (QCPAxis* axis : rect->axes())
            shown.chart.insert(axis->label());
    // The name is taken from the graph itself, so a series counts even when no legend shows it.
    for (int graph = 0; graph < plot->graphCount(); ++graph)
        shown.chart.insert(plot->graph(graph)->name());
}

// Walks the whole widget tree below top once and sorts each text by kind. Visibility is not
// checked, so texts of hidden widgets count. A child window's texts count for its parent too,
// since the search is recursive. The result holds copies and stays valid after the window is gone.
TShown Collect(QWidget* top) {
    TShown shown;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    // findChildren leaves out the object it is called on, and top carries the window title.
    widgets.push_back(top);
    for (QWidget* widget : widgets) {
        if (!widget->windowTitle().isEmpty())
            shown.captions.insert(widget->windowTitle());
        if (!widget->toolTip().isEmpty())
            shown.hints.insert(widget->toolTip());
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown.captions.insert(label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty())
            shown.captions.insert(button->text());
        // QHeaderView is an item view as well, so a table's headers are visited in their own right
        // and deliver the same titles again. The sets absorb these repeats; a list would break the
        // count of fourteen columns in the dialog check.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            AddItemView(view, shown);
        if (auto* plot = qobject_cast<QCustomPlot*>(widget))
            AddChart(plot, shown);
    }
    // Actions are not widgets, so the loop above misses those in tool bars and menus.
    for (QAction* action : top->findChildren<QAction*>()) {
        if (action->isSeparator())
            continue;
        if (!action->text().isEmpty())
            shown.captions.insert(action->text());
        // QAction::toolTip falls back to the action's text when no tip was set, so a hint equal to
        // the caption may come from either.
        shown.hints.insert(action->toolTip());
    }
    return shown;
}

// Failure messages print the kind as a number, from 0 for Caption to 4 for Chart, so the order
// matters when reading them.
enum class TKind { Caption, Hint, Column, Cell, Chart };

struct TText {
    TKind kind;
    const char* text; // UTF-8
};

// Returns a reference into shown, which must outlive its use. A Collect() result passed straight
// to ExpectShown lives until that call ends. With no default label, compilers can warn when a new
// kind is not handled; Chart leaves the switch so that the function ends in a return.
const std::set<QString>& Of(const TShown& shown, TKind kind) {
    switch (kind) {
    case TKind::Caption:
        return shown.captions;
    case TKind::Hint:
        return shown.hints;
    case TKind::Column:
        return shown.columns;
    case TKind::Cell:
        return shown.cells;
    case TKind::Chart:
        break;
    }
    return shown.chart;
}

// Compares whole strings, blanks included, and in one direction only: texts that are shown but not
// listed pass unnoticed. A miss does not stop the loop, so one run reports all the missing texts.
void ExpectShown(const TShown& shown, const std::vector<TText>& texts) {
    for (const TText& t : texts)
        EXPECT_TRUE(Of(shown, t.kind).count(QString::fromUtf8(t.text)))
            << "not shown: \"" << t.text << "\" (kind " << static_cast<int>(t.kind) << ")";
}

// Shared by the selection dialog and the channel windows, which are both expected to show these
// four hints.
const char* const kNavigatorHints[] = {
    "Перемещение к первой записи (Ctrl+Home)",
    "Перемещение к предыдущей записи",
    "Перемещение к следующей записи",
    "Перемещение к последней записи (Ctrl+End)",
};

// The first call delivers what is already posted, the second handles what that work queued in
// turn. If a delivered event opens a modal dialog, this does not return until the dialog closes,
// so such calls go through WithModal.
void DeliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// One experiment with three kinds of sensor, so that a single choice opens a torque, a force and a
// mass window. Slot 0 becomes channel 1, slot 1 channel 2 and slot 2 channel 3; the ids and types
// set here reappear in the expected window captions.
TRowSpec Experiment() {
    TRowSpec row;
    row.number = 3;
    row.comment = "Опыт";
    row.sensors[0] = TorqueSlot(); // torque, scale code 1, unit "Nm"
    // Starts from the torque slot, so every field not overwritten below keeps the torque value.
    TSlotSpec force = TorqueSlot();
    force.id = "104000"; // force, scale code 4
    force.tip = "F10";
    force.kolGraf = 1;
    force.unit = "N";
    row.sensors[1] = force;
    // Copied after force is complete, so it also takes over kolGraf = 1.
    TSlotSpec mass = force;
    mass.id = "204000"; // mass, scale code 4
    mass.tip = "M5";
    mass.unit = "kg";
    row.sensors[2] = mass;
    // Has to agree with the number of slots filled above.
    row.kolDatch = 3;
    // Stored with backslashes; on disk the same folder is JAN-12/D05/Experiment.003 below the
    // archive, the path from which the second test removes files.
    row.imDirData = "JAN-12\\D05\\Experiment.003";
    return row;
}

} // namespace

class ViewerTextsTest : public TViewerTest {};

TEST_F(ViewerTextsTest, WindowsShowTheirTextsAsWritten) {
    const QString archive = MakeArchive({Experiment()});
    auto window = std::make_unique<TFormProsm>(Root());
    // The choice of experiment is opened only by a later event, so nothing below makes sense if
    // the start itself has failed.
    ASSERT_TRUE(window->StartupOk());

    // The selection dialog that the deferred start opens, read while it is up.
    TShown dialog;
    // Delivering the posted events opens the dialog and blocks, so the lambda does its work while
    // the dialog is up. An ASSERT inside it leaves only the lambda, not the test.
    WithModal(DeliverPosted, [&](QWidget* modal) {
        auto* spisok = qobject_cast<TFSpisok*>(modal);
        ASSERT_NE(spisok, nullptr);
        // Has to come before the key press, which closes the dialog.
        dialog = Collect(spisok);
        // The archive holds one experiment, so row 0 is the record built by Experiment().
        spisok->SetCurrentRow(0);
        QTest::keyClick(spisok->DBGrid1, Qt::Key_Return);
    });
    // Handles what is still queued after the dialog has closed, before the windows are read.
    DeliverPosted();
    // Spacing is part of the text: " № " has a blank on both sides, and "Идент.4" has none, unlike
    // the three titles before it.
    std::vector<TText> dialogTexts = {
        {TKind::Caption, "Выбор эксперимента для просмотра"},
        {TKind::Caption, "OK"},
        {TKind::Column, " № "},
        {TKind::Column, "Имя эксп."},
        {TKind::Column, "Дата эксп."},
        {TKind::Column, "Время начала"},
        {TKind::Column, "Время конца"},
        {TKind::Column, "Кол-во датчиков"},
        {TKind::Column, "Идент. 1"},
        {TKind::Column, "Идент. 2"},
        {TKind::Column, "Идент. 3"},
        {TKind::Column, "Идент.4"},
        {TKind::Column, "Тип датч. 1"},
        {TKind::Column, "Тип датч. 2"},
        {TKind::Column, "Тип датч. 3"},
        {TKind::Column, "Тип датч. 4"},
    };
    for (const char* hint : kNavigatorHints)
        dialogTexts.push_back({TKind::Hint, hint});
    {
        SCOPED_TRACE("selection dialog");
        ExpectShown(dialog, dialogTexts);
        // Covers what ExpectShown cannot see: an additional title would raise the count, and two
        // equal titles would merge and lower it. The fourteen are six general columns, four ids
        // and four sensor types.
        EXPECT_EQ(dialog.columns.size(), 14u) << "fourteen columns, each its own title";
    }

    {
        SCOPED_TRACE("main window");
        ExpectShown(Collect(window.get()),
                    {
                        {TKind::Caption, "Просмотр результатов эксперимента"},
                        {TKind::Hint, "Выбрать эксперимент для просмотра"},
                        {TKind::Caption, "Каскадом"},
                        {TKind::Hint, "Расположение окон каскадом"},
                        {TKind::Caption, "Вертикальная мозаика"},
                        {TKind::Hint, "Мозаика из окон каналов, вытянутых по вертикали"},
                        {TKind::Caption, "Горизонтальная мозаика"},
                        {TKind::Hint, "Мозаика из окон каналов, вытянутых по горизонтали"},
                        {TKind::Caption, "Максимизировать текущее окно"},
                        {TKind::Hint, "Максимизировать текущее окно"},
                        {TKind::Caption, "1"},
                        {TKind::Caption, "2"},
                        {TKind::Caption, "3"},
                        {TKind::Caption, "4"},
                        {TKind::Hint, "Переход на канал 1"},
                        {TKind::Hint, "Переход на канал 2"},
                        {TKind::Hint, "Переход на канал 3"},
                        {TKind::Hint, "Переход на канал 4"},
                        {TKind::Caption, "Загрузка"},
                        {TKind::Caption, "Эксперимент №"},
                        {TKind::Caption, "Дата"},
                        {TKind::Caption, "Время начала"},
                        {TKind::Caption, "Время конца"},
                        {TKind::Caption, "Скорость записи"},
                        {TKind::Hint, "Сигнализация канала 1"},
                    });
        // The title is accepted either as a column header or as a cell of the first row, so the
        // test does not depend on how the grid holds it.
        const TShown shown = Collect(window->SGSobitia);
        EXPECT_TRUE(shown.columns.count(QStringLiteral("Список событий")) ||
                    shown.cells.count(QStringLiteral("Список событий")))
            << "the event list's title";
    }

    // Common to all three channel windows. Each block below copies this list and adds its own
    // texts, so one channel's expectations do not leak into the next.
    std::vector<TText> channelTexts = {
        {TKind::Caption, "Данные измерений"},
        {TKind::Hint, "Увеличить плотность графиков датчика"},
        {TKind::Column, "Время"},
        {TKind::Column, "T °C"},
        {TKind::Column, "Событие"},
        {TKind::Chart, "График измерений (время в сек)"},
        {TKind::Hint, "Показать левый край"},
        {TKind::Hint, "Один шаг влево"},
        {TKind::Hint, "Один шаг вправо"},
        {TKind::Hint, "Показать правый край"},
        {TKind::Hint, "Увеличить масштаб по горизонтали"},
        {TKind::Hint, "Уменьшить масштаб по горизонтали"},
        {TKind::Hint, "Исходный масштаб по горизонтали"},
        {TKind::Hint, "Показать самый низ"},
        {TKind::Hint, "Один шаг вниз"},
        {TKind::Hint, "Один шаг вверх"},
        {TKind::Hint, "Показать самый верх"},
        {TKind::Hint, "Увеличить масштаб по вертикали"},
        {TKind::Hint, "Уменьшить масштаб по вертикали"},
        {TKind::Hint, "Исходный масштаб по вертикали"},
        {TKind::Hint, "Очистка окна графиков"},
        {TKind::Hint, "Сделать видимым синий график"},
        {TKind::Hint, "Сделать видимым зеленый график"},
        {TKind::Hint, "Сделать видимым красный график"},
    };
    for (const char* hint : kNavigatorHints)
        channelTexts.push_back({TKind::Hint, hint});

    // The index is the channel number: entry 1 belongs to sensors[0] and has "Канал 1" in its
    // caption.
    TFKanalProsm* torque = window->ChannelWindows()[1];
    ASSERT_NE(torque, nullptr);
    {
        SCOPED_TRACE("torque channel");
        std::vector<TText> texts = channelTexts;
        // Torque is the one kind here with three quantities, so it needs three value columns and
        // three chart titles; force and mass have one quantity each.
        texts.insert(texts.end(), {
                                      {TKind::Caption, "Канал 1  Датчик: Идентификатор=001000, Тип=T20WN"},
                                      {TKind::Column, "Момент"},
                                      {TKind::Column, "Скорость"},
                                      {TKind::Column, "Мощность"},
                                      {TKind::Chart, "Крутящий момент (mNm)"},
                                      {TKind::Chart, "Частота вращения (rpm)"},
                                      {TKind::Chart, "Мощность (mW)"},
                                  });
        ExpectShown(Collect(torque), texts);
    }
    TFKanalProsm* force = window->ChannelWindows()[2];
    ASSERT_NE(force, nullptr);
    {
        SCOPED_TRACE("force channel");
        std::vector<TText> texts = channelTexts;
        // Both the name with its unit and the bare name must occur. Chart, axis and series titles
        // share one set, so the check does not tell which of them carries which form.
        texts.insert(texts.end(), {
                                      {TKind::Caption, "Канал 2  Датчик: Идентификатор=104000, Тип=F10"},
                                      {TKind::Column, "Сила"},
                                      {TKind::Chart, "Сила (N)"},
                                      {TKind::Chart, "Сила"},
                                  });
        ExpectShown(Collect(force), texts);
    }
    TFKanalProsm* mass = window->ChannelWindows()[3];
    ASSERT_NE(mass, nullptr);
    {
        SCOPED_TRACE("mass channel");
        std::vector<TText> texts = channelTexts;
        texts.insert(texts.end(), {
                                      {TKind::Caption, "Канал 3  Датчик: Идентификатор=204000, Тип=M5"},
                                      {TKind::Column, "Масса"},
                                      {TKind::Chart, "Масса (kg)"},
                                      {TKind::Chart, "Масса"},
                                  });
        ExpectShown(Collect(mass), texts);
    }
    // Loading a complete experiment must not raise a single box, from the start to the last
    // channel.
    EXPECT_EQ(Boxes(boxes_), std::vector<std::string>());
}

// The message boxes, each with its icon, caption and text as the user reads them.
TEST_F(ViewerTextsTest, MessageBoxesSayWhatIsWrong) {
    const QString main = QStringLiteral("Просмотр результатов эксперимента");
    const QString missing = Root() + QStringLiteral("/missing");
    const std::string global = "Software\\Arventa\\Dynavel\\Config\\Global";

    {
        // The window lives only in this block and is gone before the next one is built. Its boxes
        // are checked without delivering events, so they must come from the constructor.
        SCOPED_TRACE("the archive folder is missing");
        WriteString(global, "ARXDIR", missing.toStdString());
        TFormProsm window(Root());
        EXPECT_EQ(Boxes(boxes_),
                  (std::vector{Box(TMsgIcon::Warning, main,
                                   QStringLiteral("Не существует архивный каталог:\r\n") + missing),
                               Box(TMsgIcon::Error, main,
                                   QStringLiteral("Не найден файл с оглавлением архива.\r\nФайл: ") +
                                       missing + QStringLiteral("/Contents.dbf"))}));
    }
    {
        SCOPED_TRACE("the settings key cannot be opened");
        boxes_.clear();
        // ARXDIR was written in the block above, yet the expected path is the bare
        // "/Contents.dbf": when the key cannot be opened, the setting has no effect.
        DamageStore();
        TFormProsm window(Root());
        EXPECT_EQ(
            Boxes(boxes_),
            (std::vector{
                Box(TMsgIcon::Warning, main, QStringLiteral("Невозможно открыть раздел системного реестра")),
                Box(TMsgIcon::Error, main,
                    QStringLiteral("Не найден файл с оглавлением архива.\r\nФайл: /Contents.dbf"))}));
    }

    // A channel whose event list, then whose data table, is missing.
    boxes_.clear();
    // Removes the damaged store; otherwise the next window would again fail to start and never
    // offer the choice.
    ASSERT_TRUE(QFile::remove(Root() + QStringLiteral("/config/arventa-registry/HKEY_CURRENT_USER.reg")));
    const QString archive = MakeArchive({Experiment()});
    const QString folder = archive + QStringLiteral("/JAN-12/D05/Experiment.003");
    // Three different gaps, one per box: the event list, the data table of channel 2, and for
    // channel 3 only the .sch file, while its DataChannel3.txt stays in place. The last two
    // therefore lead to different messages, "not found" and "error on opening".
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/DataSob1.txt")));
    const QString data2 = folder + QStringLiteral("/DataChannel2.txt");
    ASSERT_TRUE(QFile::remove(data2));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/DataChannel3.sch")));
    auto window = std::make_unique<TFormProsm>(Root());
    // The contents table is intact, so the start succeeds; the missing files matter only once the
    // experiment is chosen and loaded.
    ASSERT_TRUE(window->StartupOk());
    WithModal(DeliverPosted, [](QWidget* modal) {
        auto* spisok = qobject_cast<TFSpisok*>(modal);
        ASSERT_NE(spisok, nullptr);
        spisok->SetCurrentRow(0);
        QTest::keyClick(spisok->DBGrid1, Qt::Key_Return);
    });
    DeliverPosted();
    // Fatal on purpose: the checks below index boxes_ directly. The order is fixed too, with the
    // event list first, then channel 2, then channel 3.
    ASSERT_EQ(boxes_.size(), 3u) << testing::PrintToString(Boxes(boxes_));
    EXPECT_EQ(Box(boxes_[0].Icon, boxes_[0].Caption, boxes_[0].Text),
              Box(TMsgIcon::Error, QStringLiteral("Чтение списка событий"),
                  QStringLiteral("Не найден файл со списком событий")));
    EXPECT_EQ(boxes_[1].Caption, QStringLiteral("Открытие файла"));
    // Only the beginning and the file name are compared, which leaves the folder part between them
    // free.
    EXPECT_TRUE(boxes_[1].Text.startsWith(QStringLiteral("Не найден файл с данными - \n")))
        << boxes_[1].Text.toStdString();
    EXPECT_TRUE(boxes_[1].Text.endsWith(QStringLiteral("DataChannel2.txt"))) << boxes_[1].Text.toStdString();
    EXPECT_EQ(boxes_[2].Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes_[2].Caption, QStringLiteral("Открытие файла"));
    // The reason given between the first line and the file line is left open. The file named is
    // the data table, DataChannel3.txt, although the missing one is its .sch companion.
    EXPECT_TRUE(boxes_[2].Text.startsWith(QStringLiteral("Ошибка при открытии файла с данными.\r\n")))
        << boxes_[2].Text.toStdString();
    EXPECT_TRUE(boxes_[2].Text.contains(QStringLiteral("\r\nФайл: ")) &&
                boxes_[2].Text.endsWith(QStringLiteral("DataChannel3.txt")))
        << boxes_[2].Text.toStdString();

    // A contents table that ends inside its header, met when the deferred start opens the choice.
    window.reset();
    // Cleared after the old window is destroyed, so that nothing it might still report counts
    // towards the single box expected below.
    boxes_.clear();
    // A dBASE header has 32 fixed bytes and 32 for each field. At 100 bytes, two field descriptors
    // fit (32 + 64 = 96) and the third breaks off after 4 bytes.
    ASSERT_TRUE(QFile::resize(archive + QStringLiteral("/Contents.dbf"), 100));
    auto damaged = std::make_unique<TFormProsm>(Root());
    // Still true, because the start only needs the file to be there; the damage shows when the
    // table is read.
    ASSERT_TRUE(damaged->StartupOk());
    // Runs without WithModal: the failure is expected to go to boxes_ and no selection dialog to
    // wait for an answer.
    DeliverPosted();
    ASSERT_EQ(boxes_.size(), 1u) << testing::PrintToString(Boxes(boxes_));
    EXPECT_EQ(boxes_[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes_[0].Caption, QStringLiteral("Открытие файла"));
    EXPECT_TRUE(
        boxes_[0].Text.startsWith(QStringLiteral("Ошибка при открытии файла с оглавлением архива.\r\n")))
        << boxes_[0].Text.toStdString();
    // The line break directly before the file line proves that the bare file name is shown, not
    // the full path as in the box for a missing contents file.
    EXPECT_TRUE(boxes_[0].Text.endsWith(QStringLiteral("\r\nФайл: Contents.dbf")))
        << boxes_[0].Text.toStdString();
}
