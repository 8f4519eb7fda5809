// The one place where this build's options choose the parts of the update
// run. Without options the launcher runs on the plain parts.
#include "update/text_batch.h"
#include "update/update_parts.h"
#if KORVAN_SIGNED_RELEASES
#include "update/signed/program_key.h"
#include "update/signed/signed_release.h"
#endif
#if KORVAN_RESUME
#include "update/resume/resumed_download.h"
#endif
#if KORVAN_SELF_UPDATE
#include "app/working_directory.h"
#include "update/self_update/own_program.h"
#endif
#if KORVAN_PATCHES
#include "update/patches/zstd_patches.h"
#endif
#if KORVAN_PRELOAD
#include "server_config.h"
#include "update/preload/release_preload.h"
#endif
#if KORVAN_CONNECTIONS
#include "update/connections/concurrent_files.h"
#endif
#if KORVAN_DIGEST_CACHE
#include <windows.h>
#include "update/digest_cache/digest_cache.h"
#endif

UpdateParts MakeUpdateParts()
{
    UpdateParts parts = PlainUpdateParts();
    [[maybe_unused]] TextBatch* texts = nullptr;   // the statement's texts one after another
#if KORVAN_CONNECTIONS
    ConcurrentFiles* files = new ConcurrentFiles(KORVAN_CONNECTIONS);
    parts.files.reset(files);
    texts = files;
#endif
#if KORVAN_SIGNED_RELEASES
    // The key is the launcher's RELEASEKEY resource, the one any tool reads.
    parts.release.reset(new SignedRelease(OwnReleaseKey(), KORVAN_MIN_RELEASE, texts));
#endif
#if KORVAN_RESUME
    parts.download.reset(new ResumedDownload);
#endif
#if KORVAN_SELF_UPDATE
    parts.self.reset(new OwnProgram(ConfigBesideLauncher()));
#endif
#if KORVAN_PATCHES
    parts.patches.reset(new ZstdPatches);
#endif
#if KORVAN_PRELOAD
    parts.preload.reset(new ReleasePreload(KORVAN_PRELOAD_URL, KORVAN_PRELOAD_RATE));
#endif
#if KORVAN_DIGEST_CACHE
    // Shift held as the launcher starts asks for a full check of every file.
    parts.digests.reset(new DigestCache(DigestFileName, (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0));
#endif
    return parts;
}
