/*
 * Reads the RELEASEKEY RCDATA resource, either from the running module through the resource API or
 * from a program file held open, through ReadNamedRcdata with reads at given offsets.
 */
#include "update/signed/program_key.h"
#include "rules/pe_resource.h"

std::string OwnReleaseKey()
{
    HRSRC found = FindResourceA(NULL, ReleaseKeyResource, MAKEINTRESOURCEA(10));   // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(NULL, found) : NULL;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(NULL, found) : 0;
    // A resource over MaxRcdataBytes gives empty text, as a missing one does.
    return bytes && size <= MaxRcdataBytes ? std::string(bytes, size) : std::string();
}

int ProgramReleaseKeys(HANDLE file, std::vector<std::string>* keys)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return 1;
    // Each read says where: no file position is relied on.
    ReadAt read = [file](uint64_t offset, void* data, size_t count) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        // A short read counts as a failure, so ReadNamedRcdata never gets part of a block as if it
        // were whole.
        return ReadFile(file, data, static_cast<DWORD>(count), &got, &at) && got == count;
    };
    // Any result other than PeResourcesRead, including a failed read, gives 1.
    return ReadNamedRcdata(read, static_cast<uint64_t>(size.QuadPart), ReleaseKeyResource, keys) == PeResourcesRead
               ? 0 : 1;
}
