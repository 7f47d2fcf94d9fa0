// The sink of the library's trace lines and of its own messages: the debugger-output channel on Windows.
//
// On Linux each line goes to standard error with a newline added, in one write; the environment variable
// NEXOLINK_TRACE may name a file to append to instead, or "syslog" for the system log.
#pragma once

// Hands one whole line (no terminator) to the sink in one call, so that lines of threads never mix.
void TraceSinkWrite(const char* line);

// True where lines are UTF-8 (Linux); on Windows they are Windows-1251, one byte per character.
bool TraceSinkIsUtf8();

// Tests capture the lines: while a capture is set, every line goes to it instead of the sink.
// The capture is called from any thread that traces.
using TraceCapture = void (*)(const char* line);
void TraceSinkSetCapture(TraceCapture capture);

// True if the lines written now reach standard error (no capture, the platform's sink is standard error),
// so that a message meant for both is written there once.
bool TraceSinkIsStandardError();

// The platform's own sink behind TraceSinkWrite, without the capture, and whether it is standard error.
void TraceSinkWriteToPlatform(const char* line);
bool TraceSinkPlatformIsStandardError();
