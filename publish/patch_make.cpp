// Binary patches with libzstd: the old version is the new one's referenced
// prefix, with long-distance matching and a window that covers the file.
#include "publish/patch_make.h"

#include <memory>
#include <vector>
#include <zstd.h>

#include "rules/md5.h"

namespace {

// These deleters let unique_ptr free the zstd contexts on every return path of MakePatch and
// DecodePatch.
struct FreeCCtx {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDCtx {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Returns true when setting parameter to value succeeded.
bool Set(ZSTD_CCtx* context, ZSTD_cParameter parameter, int value)
{
    return !ZSTD_isError(ZSTD_CCtx_setParameter(context, parameter, value));
}

}  // namespace

// This build links libzstd, so nothing is reported missing.
std::string PatchesUnavailable()
{
    return std::string();
}

// For a larger size of 3,000,000 bytes the loop stops at 22, since 2^21 is 2,097,152 and 2^22 is
// 4,194,304; above 2^30 bytes it stays at 30, and empty files get zstd's least.
int PatchWindowLog(uint64_t oldSize, uint64_t newSize)
{
    // The bounds of this libzstd: ZSTD_WINDOWLOG_MIN and ZSTD_WINDOWLOG_MAX_64.
    ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    uint64_t larger = oldSize > newSize ? oldSize : newSize;
    int log = bounds.lowerBound;
    while (log < kPatchWindowLogMax && log < bounds.upperBound && (1ull << log) < larger)
        log++;
    return log;
}

int MakePatch(const std::string& oldBytes, const std::string& newBytes, int level, std::string& patch)
{
    if (oldBytes.size() > kPatchFileLimit || newBytes.size() > kPatchFileLimit)
        return kPatchTooLarge;
    std::unique_ptr<ZSTD_CCtx, FreeCCtx> context(ZSTD_createCCtx());
    // The window has to reach back over the whole prefix for matches into the old version, and the
    // checksum lets a decoder detect a wrong result; the prefix is referenced, not copied, so
    // oldBytes must stay alive through ZSTD_compress2, as it does here.
    if (!context || !Set(context.get(), ZSTD_c_compressionLevel, level) ||
        !Set(context.get(), ZSTD_c_enableLongDistanceMatching, 1) ||
        !Set(context.get(), ZSTD_c_windowLog, PatchWindowLog(oldBytes.size(), newBytes.size())) ||
        !Set(context.get(), ZSTD_c_checksumFlag, 1) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(context.get(), oldBytes.data(), oldBytes.size())))
        return kPatchFailed;
    // ZSTD_compressBound sizes the buffer so one ZSTD_compress2 call finishes the frame; the
    // unused tail is trimmed after.
    patch.resize(ZSTD_compressBound(newBytes.size()));
    size_t written = ZSTD_compress2(context.get(), &patch[0], patch.size(), newBytes.data(), newBytes.size());
    if (ZSTD_isError(written))
        return kPatchFailed;
    patch.resize(written);
    return kPatchMade;
}

int DecodePatch(const std::string& oldBytes, const std::string& patch, uint64_t limit, std::string& md5,
                uint64_t& size)
{
    std::unique_ptr<ZSTD_DCtx, FreeDCtx> context(ZSTD_createDCtx());
    // With this limit a frame that needs a larger window than the launcher allows fails here
    // instead of decoding.
    if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), oldBytes.data(), oldBytes.size())))
        return kDecoderMissing;
    Md5 digest;
    std::vector<char> buffer(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{patch.data(), patch.size(), 0};
    size = 0;
    size_t left = 1;
    // Until the frame ends; a frame that ends early or bytes after it fail.
    while (left != 0) {
        ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
        left = ZSTD_decompressStream(context.get(), &out, &in);
        // size never passes limit, so limit - size cannot wrap; the third test catches input that
        // ran out before the frame ended, an empty patch included.
        if (ZSTD_isError(left) || out.pos > limit - size || (left != 0 && in.pos == in.size && out.pos == 0))
            return kPatchUndecodable;
        digest.Update(buffer.data(), out.pos);
        size += out.pos;
    }
    // ZSTD_decompressStream returns 0 at the end of the first frame, so any bytes still unread
    // belong to something after it.
    if (in.pos != in.size)
        return kPatchUndecodable;
    unsigned char bytes[16];
    digest.Final(bytes);
    md5 = Md5Text(bytes);
    return kPatchDecoded;
}
