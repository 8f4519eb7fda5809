// Where a build stages the next release's files while the live release is
// played, and where the per-file step finds them on the day that release goes
// live. The plain launcher stages nothing and finds nothing.
#pragma once
#include <windows.h>
#include <string>
#include "common/run_flag.h"
#include "rules/key_value_list.h"

struct UpdateParts;

class Preload {
public:
    virtual ~Preload() = default;

    // Runs once the game has started, while the window stays open: stages the
    // files of the release the maker preloaded, until done or the window
    // closes. live is the list just brought up to date. Returns 0 with the
    // preloaded release's list in *preloaded (empty when there is none),
    // whose kept downloads must stay; 1 when the window closed before that
    // could be told.
    virtual int Run(HWND window, const RunFlag* running, const Manifest& live, UpdateParts& parts,
                    Manifest* preloaded)
    {
        return 0;
    }

    // Returns the path of the file staged for name at md5, which the caller
    // opens as itself and hashes before it counts; empty when there is none.
    virtual std::string StagedFile(const std::string& name, const std::string& md5) { return std::string(); }
};
