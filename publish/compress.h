// Reading game files: their MD5, and their deterministic gzip archives, and
// unpacking an archive as the launcher does.
#pragma once
#include <stdint.h>
#include <filesystem>
#include <string>

#include "publish/new_file.h"

// What one reading or writing of an archive found.
struct ArchiveFacts {
    uint64_t size = 0;
    std::string sha256;       // of the archive's bytes; empty in a build without SHA-256
    bool oneMember = false;   // exactly one gzip member, trailer checked, nothing after it
    std::string md5;          // of the unpacked bytes, when oneMember
};

struct FileDigest {
    std::string md5;     // 32 lower-case hexadecimal digits, as the launcher computes them
    uint32_t crc = 0;    // CRC-32, as a gzip trailer holds it
    uint64_t size = 0;
};

// Results of CompressFile.
enum CompressResult {
    kCompressed = 0,
    kSourceUnreadable = 1,
    kArchiveUnwritable = 2,
};

// Results of ReadArchive.
enum ArchiveReadResult {
    kArchiveRead = 0,
    kArchiveUnreadable = 1,
    kArchiveTooLarge = 2,   // it unpacks to more than the limit
};

// Results of UnpackedMd5.
enum UnpackResult {
    kUnpacked = 0,
    kUnpackNotOpened = 1,
    kUnpackFailed = 2,
};

// Reads the file at path into digest. Returns 0, or 1 when it can't be read.
int ReadFileDigest(const std::filesystem::path& path, FileDigest& digest);

// Writes a gzip archive of source into target and finishes it (flushed to the
// disk, closed): maximum compression, no time stamp, no file name, so that the
// same bytes always give the same archive. digest receives the digest of the
// bytes compressed, written the size and SHA-256 of the archive bytes as they
// were written. Returns a CompressResult: kCompressed, kSourceUnreadable,
// kArchiveUnwritable when the target can't be written.
int CompressFile(const std::filesystem::path& source, NewFile& target, FileDigest& digest, ArchiveFacts& written);

// Reads the opened archive once into facts: its SHA-256 and, when unpack,
// whether it is exactly one intact gzip member and what it unpacks to; bytes,
// when given, receives the unpacked bytes (unpack only). Returns an
// ArchiveReadResult: kArchiveRead, kArchiveUnreadable, kArchiveTooLarge when it
// unpacks to more than limit bytes.
int ReadArchive(OpenedFile& archive, bool unpack, ArchiveFacts& facts, std::string* bytes = nullptr,
                uint64_t limit = UINT64_MAX);

// Returns true when the opened archive starts like a gzip archive and its
// trailer holds the CRC-32 and the size of digest.
bool ArchiveMatches(OpenedFile& archive, const FileDigest& digest);

// Unpacks the archive at path as the launcher does (zlib's gzip reader, which
// checks the CRC-32 and size of the trailer), into an MD5 text. Returns an
// UnpackResult: kUnpacked, kUnpackNotOpened, kUnpackFailed when it can't be
// unpacked (why says how).
int UnpackedMd5(const std::filesystem::path& path, std::string& md5, std::string& why);
