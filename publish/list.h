// The published list "md5.txt": its text, and reading it and other small files.
#pragma once
#include <stdint.h>
#include <filesystem>
#include <string>

#include "rules/key_value_list.h"

// Returns the list text: name "=" MD5 text, pairs joined by "&" in the list's
// key order, nothing after the last pair.
std::string ListText(const Manifest& list);

// The largest file ReadWholeFile reads unless told otherwise: lists,
// statements, signatures and the state file are far smaller.
const uint64_t kTextFileLimit = 64ull << 20;

// Results of ReadWholeFile, ReadListFile and ReadNamedRelease.
enum ReadResult {
    kReadDone = 0,
    kReadMissing = 1,   // no such file
    kReadFailed = 2,    // it can't be read, or does not hold what it should
};

// Reads the whole regular file at path into text, never through a link and
// never waiting on a FIFO: OUT_DIR is a folder others may write, and a planted
// entry must not stop or exhaust the publisher. Returns a ReadResult:
// kReadDone, kReadMissing, kReadFailed when it is a link or no regular file,
// can't be read or holds more than limit bytes.
int ReadWholeFile(const std::filesystem::path& path, std::string& text, uint64_t limit = kTextFileLimit);

// Reads the list file at path the way the launcher parses it. Returns a
// ReadResult: kReadDone, kReadMissing, kReadFailed when it can't be read.
int ReadListFile(const std::filesystem::path& path, std::string& text, Manifest& list);
