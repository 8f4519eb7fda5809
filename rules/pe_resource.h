// Reading the named RCDATA resources of a PE file (32 or 64 bit) from its
// bytes, as untrusted input: every offset is checked against the file and the
// resource directory, every count and size is bounded, the tree is read to
// its fixed three levels and no further. One reader for the launcher (the
// release key of a new launcher.exe) and the publisher.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <functional>
#include <string>
#include <vector>

// Reads size bytes at offset of the file into data. Returns true when all of
// them were read.
typedef std::function<bool(uint64_t offset, void* data, size_t size)> ReadAt;

// The RCDATA resource that holds a signed launcher's public release key, as
// its PEM text ("-----BEGIN PUBLIC KEY-----").
extern const char ReleaseKeyResource[];

// The largest resource, and the most resources of one name, that
// ReadNamedRcdata takes.
const size_t MaxRcdataBytes = 16384;
const size_t MaxRcdataCount = 8;

// Results of ReadNamedRcdata.
enum PeResourceResult { PeResourcesRead = 0, PeMalformed = 1 };

// Reads the RCDATA resources named name (ASCII, any letter case, as Windows
// finds them) of the PE file of fileSize bytes that read gives, every language
// of them, into *found. Returns PeResourcesRead (*found may be empty: no such
// resource, or none at all); PeMalformed when the file is no PE file, a
// read fails, something points outside the file or its section, or a
// directory, a resource or their number is above its bound.
int ReadNamedRcdata(const ReadAt& read, uint64_t fileSize, const std::string& name, std::vector<std::string>* found);

// The same on a file's bytes held in memory.
int ReadNamedRcdata(const std::string& file, const std::string& name, std::vector<std::string>* found);
