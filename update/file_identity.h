// What the system says of a file, to tell whether it is still the one a digest was taken of.
#pragma once
#include <stdint.h>

// What GetFileInformationByHandle reported for a file; times are FILETIMEs
// (100 ns units) as one number.
struct FileIdentity {
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    uint32_t volume = 0;
    uint64_t index = 0;

    bool operator==(const FileIdentity& other) const
    {
        return size == other.size && lastWrite == other.lastWrite && volume == other.volume &&
               index == other.index;
    }
};
