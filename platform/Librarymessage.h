// A message of the library to the person at the desktop, such as a disk writer's "Program Interrupt".
//
// On Windows a message box with one OK button, on top of all windows and modal for the task; the call
// returns when the user closes it. On Linux one line "caption: text" on standard error; it returns at once.
// Both also hand the line to the trace sink. caption and text are in the trace sink's encoding.
#pragma once

void ShowLibraryMessage(const char* caption, const char* text);
