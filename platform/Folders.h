// Folders and files of the archive on disk. Paths are the platform's own: UTF-8 on Linux, the ANSI code
// page (Windows-1251 for the suite) on Windows.
#pragma once

#include <string>

// True if path names an existing folder.
bool FolderExists(const std::string& path);
// True if path names an existing file (or anything that is not a folder).
bool FileExists(const std::string& path);
// Creates one folder level (the parent must exist). True if this call created it; false if it could not
// be created or already existed, and *reason (if given) receives the system's text for the failure.
bool CreateFolder(const std::string& path, std::string* reason = nullptr);
