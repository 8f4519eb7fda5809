// Files and folders that the launcher keeps for itself in the working folder
// (partial downloads, staged files). A player may write there, and the
// launcher may run elevated: links put there would carry its writes, moves
// and deletes to files of someone else's choosing. So each is opened as
// itself, never through a link, and its name holds no byte of the list.
#pragma once
#include <windows.h>
#include <string>
#include "rules/key_value_list.h"

// Returns the file name for the listed name at md5 with extension (".part"):
// the MD5 text of "<name>=<md5>" and the extension, so that other content is
// never taken for this one.
std::string EntryFileName(const std::string& name, const std::string& md5, const char* extension);

// Returns an open handle to the file at path with access and share as given;
// INVALID_HANDLE_VALUE when it can't be opened or is not a plain file of one
// name. A reparse point is opened as itself, not followed, and then refused,
// as is a file with a second name (a hard link).
HANDLE OpenOwnFile(const std::string& path, DWORD access, DWORD share, DWORD disposition);

// Deletes every file of folder, which the caller holds open (OpenOwnFolder),
// that matches pattern and is not the entry file (with extension) of an entry
// of live or preloaded. Deleting a link removes the link only.
void RemoveOtherEntryFiles(const char* folder, const char* pattern, const char* extension, const Manifest& live,
                           const Manifest& preloaded);

// Returns the folder open, so that it can be neither renamed nor removed while
// the handle lives (no delete sharing); INVALID_HANDLE_VALUE when it is
// missing, is no folder or is a reparse point (a junction or link).
HANDLE OpenOwnFolder(const char* folder);
