// What korvan-publish tells: its messages on the standard error stream and
// the summary of a publish on the standard output.
#include "publish/report.h"

#include <stdio.h>

#include "publish/publish.h"
#include "publish/plan.h"
#include "publish/platform.h"
#include "publish/preload.h"
#include "publish/resource_info.h"
#include "publish/write_release.h"

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string QuotedCp932(const std::string& cp932)
{
    std::string utf8;
    return Quoted(Utf8FromCp932(cp932, utf8) == 0 ? utf8 : cp932);
}

void PrintError(const std::string& text)
{
    fflush(stdout);
    fprintf(stderr, "korvan-publish: %s\n", text.c_str());
}

int PrintProblems(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems)
        PrintError(problem);
    return (int)problems.size();
}

// Returns "a, b" for the names, or "none".
static std::string NameList(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

// Writes the notes and the first lines of the report. Returns nothing.
static void PrintNotes(const PublishOptions& o, const ReleasePlan& plan)
{
    for (const std::string& note : plan.notes)
        printf("%s\n", note.c_str());
    if (!plan.unchanged && plan.firstSigned)
        printf("release number %u is the first signed into %s: no statement there verifies with this key. "
               "Launchers that recorded a higher release number wait for a newer release; give the number "
               "with --release-number N.\n",
               (unsigned)plan.signedNumber, Quoted(o.outDir.u8string()).c_str());
}

// Writes what the patches of a new release come to: how many, their bytes,
// and what the players of each older release save. Returns nothing.
static void PrintPatches(const WriteTotals& totals)
{
    for (const std::string& note : totals.notes)
        printf("%s\n", note.c_str());
    printf("patches: %d, %llu bytes\n", totals.patches, (unsigned long long)totals.patchBytes);
    for (const auto& saved : totals.savedBy)
        printf("players of release %s download %llu archive bytes less\n", saved.first.c_str(),
               (unsigned long long)saved.second);
}

// Writes which text names the new release, and what became of a preloaded
// one. Returns nothing.
static void PrintNaming(const PublishOptions& o, const ReleasePlan& plan, const std::string& url)
{
    if (!o.preload) {
        printf("the resource-information text names %s\n", url.c_str());
    } else {
        printf("the preload text %s names %s; players go on with the live release until "
               "\"korvan-publish golive %s\"\n",
               Quoted(PreloadFile(o.resinfo).u8string()).c_str(), url.c_str(), o.outDir.u8string().c_str());
    }
    if (!plan.unpreloaded.empty())
        printf("release %s is no longer preloaded: the new live release is above it, and the preload text is "
               "removed; publish the next release again with --preload\n",
               plan.unpreloaded == "?" ? "named by the unreadable preload text" : plan.unpreloaded.c_str());
}

void PrintReport(const PublishOptions& o, const ReleasePlan& plan, const WriteTotals& totals,
                 const std::vector<std::string>& removed)
{
    std::string url = ReleaseUrl(o.baseUrl, plan.release);
    PrintNotes(o, plan);
    if (plan.unchanged && !plan.renames) {
        printf("release %s: unchanged, nothing written\n", plan.release.c_str());
    } else if (plan.unchanged) {
        printf("release %s: unchanged; the resource-information text now names it at %s\n", plan.release.c_str(),
               url.c_str());
    } else {
        std::string number = plan.signedNumber ? " (signed, release number " + std::to_string(plan.signedNumber) + ")" : "";
        printf("release %s%s: %llu files, %llu bytes in, %llu bytes out, %d compressed, %d reused from earlier "
               "releases\n",
               plan.release.c_str(), number.c_str(), (unsigned long long)plan.files.size(),
               (unsigned long long)totals.bytesIn, (unsigned long long)totals.bytesOut, totals.compressed,
               totals.reused);
        if (o.patches > 0)
            PrintPatches(totals);
        PrintNaming(o, plan, url);
    }
    // An unchanged release mentions old releases only when some were removed.
    if (!plan.unchanged || !removed.empty())
        printf("removed %d old releases: %s\n", (int)removed.size(), NameList(removed).c_str());
}
