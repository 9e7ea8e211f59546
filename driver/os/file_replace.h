// Names of files rather than open handles: replacing one file by another as
// one step a crash cannot split, removing, asking whether a file is there,
// and the free space of a drive. One implementation per platform
// (file_replace_posix.cpp, file_replace_win32.cpp), which also holds
// File::moveTo.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vcdx::os {

// Renames `from` to `to`, replacing any file named `to`. Either name refers
// to the old or the new file at every moment, and the change is on disk
// (the folder entry flushed) when it returns true.
bool replaceFile(const std::string& from, const std::string& to);
// Deletes a file; false when it could not (a missing file included).
bool removeFile(const std::string& path);
bool fileExists(const std::string& path);
// Bytes free for this user on the drive holding `path` (a file or folder).
std::optional<uint64_t> freeSpace(const std::string& path);
// Whether a file open somewhere cannot be replaced until it is closed. POSIX
// renames over open files, whose handles keep the old file; Windows refuses
// while a handle is open without sharing deletion.
bool replaceNeedsClosedTarget();

}  // namespace vcdx::os
