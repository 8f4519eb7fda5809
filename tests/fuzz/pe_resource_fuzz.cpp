// Fuzzes the one reader of PE resources: whatever the file, every read stays
// within it, the reads through a callback give what the reader of bytes in
// memory gives, and every resource found is bytes of the file within the bounds.
#include "rules/pe_resource.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> found, again;
    const int result = ReadNamedRcdata(file, ReleaseKeyResource, &found);
    size_t reads = 0;
    ReadAt read = [&](uint64_t offset, void* to, size_t count) {
        FUZZ_CHECK(offset <= size && count <= size - offset && count > 0);
        reads++;
        file.copy(static_cast<char*>(to), count, offset);
        return true;
    };
    FUZZ_CHECK(ReadNamedRcdata(read, size, "releaseKey", &again) == result && again == found);
    FUZZ_CHECK(reads < 5 * 512);   // headers, three levels of directories, names: bounded
    FUZZ_CHECK(found.size() <= MaxRcdataCount);
    for (const std::string& resource : found)
        FUZZ_CHECK(resource.size() <= MaxRcdataBytes && file.find(resource) != std::string::npos);
    return 0;
}
