// The viewer's message boxes: modal for the whole program, on top of every window, with an icon.
// Tests replace the box by a hook that records what would have been shown.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class TMsgIcon { None, Error, Warning };

struct TMsgBoxCall {
    TMsgIcon Icon;
    QString Caption;
    QString Text; // as formatted, line breaks "\r\n" included
};

class TMsgBox {
public:
    using THook = std::function<void(const TMsgBoxCall&)>;

    // Shows the box and returns when the user has dismissed it (or the hook has returned).
    static void Show(QWidget* owner, TMsgIcon icon, const QString& caption, const QString& text);
    // The toolkit's standard error box for an error that nothing else handles: the program's title as
    // caption, the error's message as text.
    static void ShowError(QWidget* owner, const QString& message);
    // An empty hook restores the real boxes.
    static void SetHook(THook hook);
};
