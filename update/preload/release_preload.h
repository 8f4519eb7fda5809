// The preload of a launcher built with -DKORVAN_PRELOAD=ON: once the game
// runs, the release that the maker named in the preload text is staged, each
// changed program downloaded at a gentle pace and made whole in the staging
// folder, so that the day it goes live costs no download.
#pragma once
#include <stdint.h>
#include <memory>
#include <string>
#include "common/critical_section.h"
#include "update/archive_download.h"
#include "update/preload.h"
#include "update/preload/staging_folder.h"

class PacedCallback;
class PatchSource;
class ReleaseCheck;

class ReleasePreload : public Preload {
public:
    // preloadUrl: where the preload text is served; rate: the most bytes a
    // second its downloads take (0: no cap).
    ReleasePreload(const char* preloadUrl, uint32_t rate) : preloadUrl(preloadUrl), rate(rate) {}

    // A 404, a text that is not "BASEURL=http://...", the live release's base
    // or a list the release check refuses mean nothing is preloaded: nothing
    // is shown. Staged files of neither release are removed first.
    int Run(HWND window, const RunFlag* running, const Manifest& live, UpdateParts& parts,
            Manifest* preloaded) override;
    std::string StagedFile(const std::string& name, const std::string& md5) override;

private:
    // Results of FindPreloaded and the steps of staging.
    enum Step { Done = 0, Closing = 1, NoRoom = 2, Failed = 3 };

    // Finds the preloaded release: its base URL, its check and its list of
    // game files (empty when nothing is preloaded). Returns Done, or Closing
    // when the window closed before that could be told.
    int FindPreloaded(const RunFlag* running, UpdateParts& parts, std::string* base,
                      std::unique_ptr<ReleaseCheck>* release, Manifest* list);

    // Stages name at md5 of the release under base, by a patch from the
    // player's file when the release has one, else by its archive. Returns a Step.
    int StageFile(const RunFlag* running, const std::string& base, const ReleaseCheck& release,
                  PatchSource& patches, UpdateParts& parts, PacedCallback& callback, const std::string& name,
                  const std::string& md5);

    // Downloads url into file, retrying every 10 s while the window stays
    // open. Returns Done, Closing, NoRoom, or Failed when the release lacks it.
    static int Fetch(const RunFlag* running, ArchiveFile& file, const std::string& url, PacedCallback& callback);

    const char* const preloadUrl;
    const uint32_t rate;
    StagingFolder folder;
    CriticalSection folderLock;   // the update's download threads ask for staged files at once
};
