// The patches of a new release: from each older version the plan found to the
// new one, kept only when decoded once to exactly the new file and at most half
// its archive, with their index "patches.txt".
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "publish/new_file.h"
#include "publish/plan.h"
#include "publish/write_release.h"
#include "rules/release_sums.h"

// Writes the patches of plan.keptVersions worth their bytes into folder and,
// when there is one, the index; adds their SHA-256 and size (of the bytes
// written) to sums, the index first, and counts them in totals. totals.archiveSizes must
// hold the archives' sizes. Returns 0, or 1 after reporting a failure that
// stops the publish: a game file changed meanwhile, or a file that can't be written.
int WritePatches(NewFolder& folder, const ReleasePlan& plan, WriteTotals& totals,
                 std::vector<ReleaseFile>& sums);
