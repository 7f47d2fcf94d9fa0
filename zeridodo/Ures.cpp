/*
 * Holds the viewer's message texts and fills in their placeholders. LoadUres picks a text by its
 * id's numeric value, and FormatUres builds on it, replacing placeholders from left to right.
 */
#include "Ures.h"

#include <array>
#include <utility>

namespace {

// Indexed by TUresId; the texts are the viewer's own, byte for byte.
constexpr std::array<const char*, 33> Texts = {
    "Невозможно открыть раздел системного реестра",
    "Не существует архивный каталог:\r\n%s",
    "Не найден файл с оглавлением архива.\r\nФайл: %s",
    "Ошибка при открытии файла с оглавлением архива.\r\n%s\r\nФайл: %s",
    "Открытие файла",
    "Список событий",
    "Крутящий момент",
    "Сила",
    "Масса",
    "Не найден файл с данными - \n",
    "Ошибка при открытии файла с данными.\r\n%s\r\nФайл: %s",
    "Не найден файл со списком событий",
    "Чтение списка событий",
    "Канал %d  Датчик: Идентификатор=%s, Тип=%s",
    "Время",
    "Момент",
    "Скорость",
    "Мощность",
    "Событие",
    "График измерений (время в сек)",
    "Частота вращения (rpm)",
    "\"%s\" не является целым числом",
    "Ошибка при чтении файла с оглавлением архива.\r\n%s\r\nФайл: %s",
    "Время: %s с",
    "%s: %s %s",
    "%s: нет данных",
    "Интервал: %s с",
    "%s, разность: %s %s",
    "%s, разность: нет данных",
    "Второй курсор на месте курсора",
    "Второй курсор здесь",
    "Убрать второй курсор",
    "Отменить масштабирование",
};

// Catches a text added or removed without the matching id, but not two texts swapped.
static_assert(Texts.size() == static_cast<std::size_t>(TUresId::UndoZoom) + 1);

} // namespace

// The index is not range-checked, so the id must have an entry in Texts.
QString LoadUres(TUresId id) {
    return QString::fromUtf8(Texts[static_cast<std::size_t>(id)]);
}

// Inserted arguments are not scanned again, so a path containing %s stays intact. Both %s and %d
// take ready-made text: "Время: %s с" with "1.5" gives "Время: 1.5 с".
QString FormatUres(TUresId id, const QStringList& args) {
    const QString text = LoadUres(id);
    QString result;
    result.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'%' || i + 1 >= text.size()) {
            result += c;
            continue;
        }
        const QChar spec = text[i + 1];
        if (spec == u's' || spec == u'd') {
            // A placeholder without an argument vanishes; surplus arguments are ignored.
            if (next < args.size())
                result += args[next];
            ++next;
            ++i;
        } else if (spec == u'%') {
            result += u'%';
            ++i;
        } else {
            // An unknown specifier keeps its percent sign, and the next pass copies the character
            // after it.
            result += c;
        }
    }
    return result;
}
