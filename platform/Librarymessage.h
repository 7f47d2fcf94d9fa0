// A message of the library to the person at the desktop, such as a disk writer's "Program Interrupt".
//
// On Windows a message box with one OK button, on top of all windows and modal for the task, shown by a
// thread of its own; the call returns at once. On Linux one line "caption: text" on standard error. Both
// also hand the line to the trace sink (where that is standard error, the line is written there once).
// caption and text are in the trace sink's encoding.
#pragma once

void ShowLibraryMessage(const char* caption, const char* text);
