#include "update/patches/zstd_patch.h"

#define ZSTD_STATIC_LINKING_ONLY   // ZSTD_d_windowLogMax's bound for a 32-bit process
#include <zstd.h>
#include "common/scoped_win.h"

namespace {

// A whole file mapped for reading or writing; an empty file maps to nothing.
class FileView {
public:
    // Maps size bytes of file (the file grows to size when writable). Returns
    // 0, PatchNoRoom when the system finds no room for the view, or
    // PatchUnwritable.
    int Map(HANDLE file, uint64_t size, bool writable)
    {
        bytes = size;
        if (size == 0)
            return PatchApplied;
        mapping.Reset(CreateFileMappingA(file, NULL, writable ? PAGE_READWRITE : PAGE_READONLY,
                                         static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), NULL));
        if (!mapping.IsOpen())
            return GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? PatchNoRoom : PatchUnwritable;
        view.Reset(MapViewOfFile(mapping.handle, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                                 static_cast<SIZE_T>(size)));
        return view.IsOpen() ? PatchApplied : PatchNoRoom;
    }

    FileMapping mapping;
    MappedView view;
    uint64_t bytes = 0;
};

// Owner of a zstd decoding context.
class Decoder {
public:
    Decoder() : context(ZSTD_createDCtx()) {}
    ~Decoder() { ZSTD_freeDCtx(context); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    ZSTD_DCtx* context;
};

// Returns the size of the open file, or -1 when it can't be read.
int64_t SizeOf(HANDLE file)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

}  // namespace

int ApplyZstdPatch(HANDLE patch, const char* oldPath, const char* newPath)
{
    // Nobody may change the old file while it is the patch's reference.
    FileHandle old(CreateFileA(oldPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    FileHandle created(CreateFileA(newPath, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
    if (!old.IsOpen() || !created.IsOpen())
        return PatchUnwritable;
    const int64_t oldSize = SizeOf(old.handle), patchSize = SizeOf(patch);
    if (oldSize < 0 || patchSize < 0)
        return PatchUnwritable;
    if (static_cast<uint64_t>(oldSize) > PatchFileCap || static_cast<uint64_t>(patchSize) > PatchFileCap)
        return PatchNoRoom;

    FileView source, reference, target;
    int result = source.Map(patch, patchSize, false);
    if (result == PatchApplied)
        result = reference.Map(old.handle, oldSize, false);
    if (result != PatchApplied)
        return result;
    // The frame states the new file's size; a patch without it is not ours.
    const unsigned long long newSize = ZSTD_getFrameContentSize(source.view.handle, source.bytes);
    if (newSize == ZSTD_CONTENTSIZE_UNKNOWN || newSize == ZSTD_CONTENTSIZE_ERROR ||
        ZSTD_findFrameCompressedSize(source.view.handle, source.bytes) != source.bytes)
        return PatchDamaged;
    if (newSize > PatchFileCap)
        return PatchNoRoom;
    if ((result = target.Map(created.handle, newSize, true)) != PatchApplied)
        return result;

    Decoder decoder;
    char none = 0;   // the decoder wants a buffer even for an empty file
    if (decoder.context == nullptr ||
        ZSTD_isError(ZSTD_DCtx_setParameter(decoder.context, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(decoder.context, reference.view.handle, reference.bytes)))
        return PatchNoRoom;
    size_t decoded = ZSTD_decompressDCtx(decoder.context, newSize ? target.view.handle : &none, newSize,
                                         source.view.handle, source.bytes);
    if (ZSTD_isError(decoded) || decoded != newSize)
        return PatchDamaged;
    if (!FlushViewOfFile(target.view.handle, 0))
        return PatchUnwritable;
    return PatchApplied;
}
