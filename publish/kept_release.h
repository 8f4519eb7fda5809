// A release folder already in OUT_DIR as the next publish sees it: its list,
// and its statement when that verifies with the signing key in use. Only such
// a statement vouches for the folder's files and raises the next release number.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "publish/compress.h"
#include "publish/key_signatures.h"
#include "publish/sign.h"
#include "rules/key_value_list.h"
#include "rules/release_sums.h"

struct KeptRelease {
    std::string name;
    std::filesystem::path folder;
    bool hasList = false;
    std::string listText;   // md5.txt
    Manifest list;
    // SHA256SUMS verifies with one of the keys, parses (sizes or not) and
    // gives the SHA-256 of this md5.txt.
    bool verified = false;
    bool signedByAll = false;   // verified, with each key's signature file as a publish writes them
    ReleaseSums statement;   // when verified
};

// Reads the release folders below outDir, oldest first; with signing keys
// checks their statements. ignored receives the names in the releases folder
// that are no release within bounds. Returns the releases.
std::vector<KeptRelease> ReadKeptReleases(const std::filesystem::path& outDir, const SigningKeys& keys,
                                          std::vector<std::string>& ignored);

// Returns true when the opened archive holds what a reuse expects: with
// sha256 given (signed), exactly the bytes of that SHA-256; without, exactly
// one gzip member, with nothing after it, that unpacks to md5 (its CRC-32 checked).
// facts receives what reading found.
bool ArchiveHolds(OpenedFile& archive, const std::string& sha256, const std::string& md5, ArchiveFacts& facts);

// Returns true when the archive of the game file name in release holds exactly
// the bytes of digest: the list gives digest's MD5 for name and, for a signed
// publish (isSigned), the release's statement verified with one of its keys and the
// archive's SHA-256 equals its line there (sha256 then holds it); for an
// unsigned one the archive holds exactly one gzip member that unpacks to that
// MD5 (sha256 is empty then).
bool ArchiveIntact(const KeptRelease& release, const std::string& name, const FileDigest& digest, bool isSigned,
                   std::string& sha256);
