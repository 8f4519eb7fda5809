// The command line of korvan-publish.
#include "publish/cli.h"

#include <stdio.h>
#include <stdlib.h>
#include <filesystem>

#include "publish/exit_codes.h"
#include "publish/patch_make.h"
#include "publish/publish.h"
#include "publish/push.h"
#include "publish/resource_info.h"
#include "publish/report.h"
#include "publish/key_signatures.h"
#include "publish/sign.h"
#include "publish/verify.h"
#include "rules/release_sums.h"

namespace fs = std::filesystem;

static const char kUsage[] =
    "usage: korvan-publish GAME_DIR OUT_DIR --base-url URL [--resinfo FILE] [--keep N]\n"
    "                      [--sign KEY.pem ... [--release-number N]] [--patches N]\n"
    "       korvan-publish verify OUT_DIR [--resinfo FILE] [--all] [--key PUB.pem ...]\n"
    "       korvan-publish keygen DIR\n"
    "       korvan-publish push OUT_DIR REMOTE [--prune]\n"
    "Publishes the .exe and .dll files of GAME_DIR for the launcher as a new release\n"
    "folder OUT_DIR/releases/<release>/ (\"<name>.gz\" for each and the list \"md5.txt\"),\n"
    "then writes \"BASEURL=\" URL \"releases/<release>/\" to FILE (default\n"
    "OUT_DIR/1/resinfo-release130.txt); URL is where OUT_DIR is served. The newest N\n"
    "releases are kept (default 3). --sign adds SHA256SUMS and SHA256SUMS.sig for\n"
    "release number N (default: one above the highest that the keys signed in OUT_DIR);\n"
    "given up to 4 times, SHA256SUMS.sig is the first key's and each key also signs\n"
    "SHA256SUMS.<key id>.sig.\n"
    "--patches N (1 to 10) adds zstd patches \"<name>.<old MD5>.zst\" from each older\n"
    "version in the newest N releases, each kept when at most half its archive, and\n"
    "their index \"patches.txt\" (Linux build only).\n"
    "verify checks the release FILE names the way the launcher will use it (--all:\n"
    "every kept release; --key, repeatable: the signatures too).\n"
    "keygen makes an RSA 3072 key pair\n"
    "DIR/release-key.pem and DIR/release-key.pub.pem.\n"
    "push uploads OUT_DIR with rclone to REMOTE (\"name:path\"): the release files the\n"
    "remote lacks, then the preload text, last the resource-information text;\n"
    "--prune then removes the remote releases that OUT_DIR no longer keeps.\n";

// Returns kExitFailed after showing the usage and what was wrong.
static int UsageError(const std::string& what)
{
    // Prints the error line before the full usage and returns kExitFailed, so a caller can return
    // the result directly.
    fprintf(stderr, "korvan-publish: %s\n%s", what.c_str(), kUsage);
    return kExitFailed;
}

// Returns a path from an argument, without a trailing separator.
static fs::path ArgumentPath(const std::string& text)
{
    // u8path reads the text as UTF-8. For example, "a/b/../c/" becomes "a/c/", which has an empty
    // filename, and then "a/c"; a bare root such as "/" has no relative path and is kept.
    fs::path path = fs::u8path(text).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// Options with a value and flags, taken out of arguments; the rest stays in
// positional. Returns 0, or kExitFailed after a usage error.
static int SplitArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& withValue,
                          const std::vector<std::string>& flags, std::vector<std::string>& positional,
                          std::vector<std::pair<std::string, std::string>>& options)
{
    // Arguments are read in order, so repeats keep their order and the last one wins where a
    // caller overwrites. A value option takes the next argument whatever it is: "--keep --sign"
    // gives --keep the value "--sign".
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& a = arguments[i];
        bool takesValue = false, isFlag = false;
        for (const std::string& name : withValue)
            takesValue = takesValue || a == name;
        for (const std::string& name : flags)
            isFlag = isFlag || a == name;
        if (takesValue) {
            if (i + 1 >= arguments.size())
                return UsageError(a + " needs a value");
            options.emplace_back(a, arguments[++i]);
        } else if (isFlag) {
            options.emplace_back(a, "");
        } else if (a.compare(0, 2, "--") == 0) {
            return UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    return 0;
}

// Returns the exit code of "keygen DIR".
static int RunKeygen(const std::vector<std::string>& positional)
{
    // keygen gets its arguments unsplit, so one argument of any form, even one starting with "--",
    // names the folder.
    if (positional.size() != 1)
        return UsageError("keygen takes one folder");
    std::string why = SigningUnavailable();
    // When the build cannot sign, GenerateKeyPair is not called; why then holds that reason and
    // result is kKeygenFailed.
    int result = why.empty() ? GenerateKeyPair(ArgumentPath(positional[0]), why) : kKeygenFailed;
    if (result != kKeysWritten) {
        PrintError(why);
        // An existing key file means refused; every other failure means failed.
        return result == kKeyFileExists ? kExitRefused : kExitFailed;
    }
    fs::path dir = ArgumentPath(positional[0]);
    printf("wrote %s (private: keep it secret) and %s\n", (dir / "release-key.pem").u8string().c_str(),
           (dir / "release-key.pub.pem").u8string().c_str());
    return kExitDone;
}

// Returns the exit code of "verify OUT_DIR ...".
static int RunVerify(const std::vector<std::string>& arguments)
{
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    if (SplitArguments(arguments, {"--resinfo", "--key"}, {"--all"}, positional, options) != 0)
        return kExitFailed;
    if (positional.size() != 1)
        return UsageError("verify takes one folder");
    VerifyOptions v;
    v.outDir = ArgumentPath(positional[0]);
    // The default comes from OUT_DIR before the options are read, so --resinfo overrides it.
    v.resinfo = ResourceInfoFile(v.outDir);
    for (const auto& option : options) {
        if (option.first == "--resinfo")
            v.resinfo = ArgumentPath(option.second);
        else if (option.first == "--key")
            v.keys.push_back(ArgumentPath(option.second));
        else
            v.all = true;
    }
    // Asking to check signatures in a build that cannot fails before anything is verified.
    if (!v.keys.empty() && !SigningUnavailable().empty()) {
        PrintError("--key: " + SigningUnavailable());
        return kExitFailed;
    }
    return Verify(v);
}

// Returns the exit code of "push OUT_DIR REMOTE [--prune]".
static int RunPush(const std::vector<std::string>& arguments)
{
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    if (SplitArguments(arguments, {}, {"--prune"}, positional, options) != 0)
        return kExitFailed;
    if (positional.size() != 2)
        return UsageError("push takes OUT_DIR and REMOTE");
    PushOptions o;
    o.outDir = ArgumentPath(positional[0]);
    o.remote = positional[1];
    // --prune is the only option allowed here, so any option, even a repeated --prune, means
    // prune.
    o.prune = !options.empty();
    return Push(o);
}

// Reads "GAME_DIR OUT_DIR --base-url URL ..." into o. Returns 0, or
// kExitFailed after a usage error.
static int ReadPublishOptions(const std::vector<std::string>& arguments, PublishOptions& o)
{
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> options;
    if (SplitArguments(arguments, {"--base-url", "--resinfo", "--keep", "--sign", "--release-number", "--patches"}, {}, folders,
                       options) != 0)
        return kExitFailed;
    if (folders.size() != 2)
        return UsageError("give GAME_DIR and OUT_DIR");
    o.gameDir = ArgumentPath(folders[0]);
    o.outDir = ArgumentPath(folders[1]);
    // The same default as verify; a --resinfo below replaces it.
    o.resinfo = ResourceInfoFile(o.outDir);
    bool haveBaseUrl = false;
    for (const auto& option : options) {
        if (option.first == "--base-url") {
            o.baseUrl = option.second;
            haveBaseUrl = true;
        } else if (option.first == "--resinfo") {
            o.resinfo = ArgumentPath(option.second);
        } else if (option.first == "--sign") {
            // The count is checked before adding, so the key after kMaxSigningKeys is a usage
            // error rather than being ignored.
            if (o.signKeys.size() == kMaxSigningKeys)
                return UsageError("--sign is given more than " + std::to_string(kMaxSigningKeys) + " times");
            o.signKeys.push_back(ArgumentPath(option.second));
        } else if (option.first == "--release-number") {
            // 0 is refused because the check after the loop treats a nonzero release number as one
            // that was given.
            if (!ParseReleaseNumber(option.second, &o.releaseNumber) || o.releaseNumber == 0)
                return UsageError("--release-number takes a number from 1 to 4294967295");
        } else if (option.first == "--patches") {
            const std::string& n = option.second;
            // Only "1" to "9" and "10" pass, so "01", "+5" and "011" are refused and atoi sees a
            // plain number.
            if (n != "10" && (n.size() != 1 || n[0] < '1' || n[0] > '9'))
                return UsageError("--patches takes a number from 1 to 10");
            o.patches = (size_t)atoi(n.c_str());
        } else {
            // Only --keep reaches here. At most six digits keeps atoi within int; "000" passes the
            // digit test but atoi gives 0 and is refused, while "007" gives 7.
            const std::string& n = option.second;
            if (n.empty() || n.size() > 6 || n.find_first_not_of("0123456789") != std::string::npos || atoi(n.c_str()) < 1)
                return UsageError("--keep takes a number from 1 to 999999");
            o.keep = (size_t)atoi(n.c_str());
        }
    }
    // These checks run after the loop, so the order of the options does not matter.
    if (!haveBaseUrl)
        return UsageError("--base-url is missing");
    if (o.releaseNumber != 0 && o.signKeys.empty())
        return UsageError("--release-number needs --sign");
    return 0;
}

int RunCommandLine(const std::vector<std::string>& arguments)
{
    // Help is shown only when it is the sole argument; "--help" among others reaches option
    // parsing as an unknown option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        fputs(kUsage, stdout);
        return kExitDone;
    }
    // The first argument picks the subcommand, so a GAME_DIR written exactly as "verify", "push"
    // or "keygen" is read as that subcommand.
    if (!arguments.empty() && arguments[0] == "verify")
        return RunVerify(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (!arguments.empty() && arguments[0] == "push")
        return RunPush(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    if (!arguments.empty() && arguments[0] == "keygen")
        return RunKeygen(std::vector<std::string>(arguments.begin() + 1, arguments.end()));

    PublishOptions o;
    if (ReadPublishOptions(arguments, o) != 0)
        return kExitFailed;
    // These refusals come before Publish, so a build without signing or patch support writes
    // nothing, as the message says.
    if (!o.signKeys.empty() && !SigningUnavailable().empty()) {
        PrintError("--sign: " + SigningUnavailable() + "; refused, nothing was written");
        return kExitRefused;
    }
    if (o.patches > 0 && !PatchesUnavailable().empty()) {
        PrintError("--patches: " + PatchesUnavailable() + "; refused, nothing was written");
        return kExitRefused;
    }
    return Publish(o);
}
