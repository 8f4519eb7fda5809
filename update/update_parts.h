// The parts of an update run that a build's options exchange.
#pragma once
#include <memory>
#include "update/archive_download.h"
#include "update/digest_source.h"
#include "update/file_queue.h"
#include "update/patch_source.h"
#include "update/preload.h"
#include "update/release_check.h"
#include "update/self_update.h"

struct UpdateParts {
    std::unique_ptr<ReleaseCheck> release;
    std::unique_ptr<DigestSource> digests;
    std::unique_ptr<ArchiveDownload> download;
    std::unique_ptr<PatchSource> patches;
    std::unique_ptr<SelfUpdate> self;
    std::unique_ptr<Preload> preload;
    std::unique_ptr<FileQueue> files;
};

// Returns the plain launcher's parts: the server's list, every file read in
// full, archives downloaded whole, one file after another, nothing preloaded.
UpdateParts PlainUpdateParts();

// Returns the parts this launcher was built with.
UpdateParts MakeUpdateParts();
