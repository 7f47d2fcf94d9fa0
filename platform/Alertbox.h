// A message box with a single OK button, for programs without a window of their own.
//
// Windows shows the system's message box and waits for OK. Linux has no desktop session to rely on for a
// console program, so the box becomes one line on standard error: the caption, a colon and a blank, the text.
#pragma once

#include <string>

// Caption and text are UTF-8.
void ShowAlertBox(const std::string& caption, const std::string& text);
