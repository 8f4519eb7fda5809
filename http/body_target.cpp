/*
 * Stores a download body in an open file, giving each written block to an optional sink, and cuts
 * files to a given size. The stored bytes count as held progress, while counted starts at 0.
 */
#include "http/body_target.h"
#include "http/body_sink.h"

namespace {

const int FileBlockBytes = 65536;

}  // namespace

FileBody::FileBody(HANDLE file, BodySink* sink, uint32_t stored)
    : BodyTarget(FileBlockBytes, BodyExact, stored, 0, sink ? sink->MostBytes() : UINT64_MAX), file(file), sink(sink)
{
}

HRESULT FileBody::Store(const char* data, int size)
{
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, NULL) || written != static_cast<DWORD>(size)) {
        DWORD code = GetLastError();
        // A short write without an error code still lost data.
        return static_cast<HRESULT>(code != 0 ? code : ERROR_DISK_FULL);
    }
    if (sink)
        sink->Add(data, static_cast<size_t>(size));
    return 0;
}

HRESULT FileBody::Drop()
{
    // The counts go to zero with the file, so a later body starts from nothing.
    held = counted = 0;
    if (sink)
        sink->Restart();
    return CutAfter(file, 0);
}

HRESULT CutAfter(HANDLE file, uint32_t size)
{
    // INVALID_SET_FILE_POINTER can also be a real position, so only a set error code marks
    // failure.
    if (SetFilePointer(file, static_cast<LONG>(size), NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
        return static_cast<HRESULT>(GetLastError());
    if (!SetEndOfFile(file))
        return static_cast<HRESULT>(GetLastError());
    return 0;
}
