// Questions to the file system, folder creation, the two file listings and
// the program's own path. Nothing here raises or logs: failures show only in
// the results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text.h"

bool is_directory(const std::string& path);
bool file_exists(const std::string& path);
// Creates the last level only; false when it exists or its parent is missing.
bool make_directory(const std::string& path);
// Makes the folder the working folder (where relative names, the error log
// among them, land); false when it cannot be entered.
bool change_directory(const std::string& path);

// Append the names (no folder) of the files in directory that match pattern
// ('*' and '?', ASCII case ignored); names starting with '.' and folders are
// left out. The names come in byte order, so every run sees the same order.
void list_files(strings& list, const std::string& directory, const std::string& pattern);
// The same, newest last-write time first; equal times keep byte order.
void list_files_by_time(strings& list, const std::string& directory, const std::string& pattern);

// Writes all count bytes to the descriptor, going on after interruptions and
// short writes; false on an error (errno tells which) or when nothing moves.
bool write_all(int fd, const void* data, size_t count);

// The running program's full path, as an engine path; empty when unknown.
std::string exe_path();

// Last-write times in nanoseconds; true when a is the later one.
bool compare_filetime(int64_t a, int64_t b);

// The one place where an engine path (CP932, '\') becomes the system's (UTF-8,
// '/'). Converting comes first, so a 0x5C trail byte never becomes '/'. The
// data was made for a file system that ignores case: a component that is
// missing under its exact name is looked up in its folder ignoring ASCII case,
// and under its CP932 bytes, as a Windows archive unpacks names.
// A folder's listing is kept for these lookups while the folder's
// last-write time stays the same.
std::string system_path(const std::string& path);
// How many folder listings the lookups above have read (tests, benchmarks).
uint64_t folder_listings_read();
// The engine's name (CP932) for a name as a folder lists it: valid UTF-8 is
// converted (a character CP932 lacks through the escape of utf8_to_cp932),
// other CP932 bytes are taken as they are, anything else keeps its bytes
// through the escape.
std::string name_from_system(const std::string& name);
// Every engine name that the listed name can mean, name_from_system's
// first: CP932 bytes that are valid UTF-8 too (ﾃｽ01, C3 BD 30 31, reads as
// ý01) have both readings, and each opens the file.
std::vector<std::string> names_from_system(const std::string& name);
