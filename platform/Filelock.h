// Files that several processes write: an exclusive advisory lock on an open file, and a new file that
// appears under its name whole or not at all.
//
// The lock is flock(2) on Linux and LockFileEx on Windows. It belongs to the open file: closing the file
// releases it. Programs that do not ask for it are not stopped by it.
#pragma once

#include <cstdio>
#include <string>

// Waits until this process holds the exclusive lock of the open file. False (and *reason) if the system
// refused it.
bool LockOpenFile(std::FILE* file, std::string* reason = nullptr);
// Releases the lock before the file is closed.
void UnlockOpenFile(std::FILE* file);
// True if path still names the open file: another process may have moved it aside while this one waited
// for its lock.
bool OpenFileIsAt(std::FILE* file, const std::string& path);
// Creates a new empty file with a name of its own in the folder of `path` and opens it for writing ("wb");
// *temporary receives its name. Null (and *reason) if it cannot be created.
std::FILE* CreateTemporaryBeside(const std::string& path, std::string* temporary,
                                 std::string* reason = nullptr);
// Hands what was written to the file to the disk (fflush, then fsync or FlushFileBuffers).
bool FlushOpenFile(std::FILE* file);
// Gives the complete file `temporary` the name `path` if no file has that name yet; false (and *reason)
// if one has (*exists set) or the system refused. The temporary file is left for the caller to remove.
bool PublishNewFile(const std::string& temporary, const std::string& path, bool* exists,
                    std::string* reason = nullptr);
