// rclone, run as a child with its arguments in a vector: remote and paths are
// given after "--", so that none is ever taken for an option.
#include "publish/rclone.h"

#include "publish/child_process.h"
#include "publish/report.h"

namespace {

const char kProgram[] = "rclone";
// rclone's exit status for a folder that does not exist.
const int kDirectoryNotFound = 3;

// Runs rclone with options, then "--" and operands. Returns 0 when it ended
// with status 0 or one in accepted, otherwise 1 after reporting what failed.
int RunRclone(const std::string& what, const std::vector<std::string>& options,
              const std::vector<std::string>& operands, const std::string& input = std::string(),
              std::string* output = nullptr, std::vector<int> accepted = {})
{
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), operands.begin(), operands.end());
    int status = 0;
    std::string why;
    int result = RunChild(argv, input, output, status, why);
    if (result == kChildExited && status == 0)
        return 0;
    for (int code : accepted)
        if (result == kChildExited && status == code)
            return 0;
    if (result == kChildNotStarted)
        PrintError(what + ": rclone could not be run (" + why + "); install Debian's rclone");
    else if (result == kChildSignalled)
        PrintError(what + ": rclone was ended by signal " + std::to_string(status));
    else
        PrintError(what + ": rclone failed with exit status " + std::to_string(status) + " (its message is above)");
    return 1;
}

}  // namespace

std::string RemoteJoin(const std::string& remote, const std::string& path)
{
    char last = remote.empty() ? ':' : remote.back();
    return remote + (last == ':' || last == '/' ? "" : "/") + path;
}

int CopyReleaseFiles(const std::filesystem::path& folder, const std::string& files, const std::string& remote)
{
    // A release never changes once named: what is there already stays untouched.
    return RunRclone("uploading the release files",
                     {"copy", "--files-from-raw", "-", "--ignore-existing", "--header-upload",
                      "Cache-Control: public, max-age=31536000, immutable", "--header-upload",
                      "Content-Type: application/octet-stream"},
                     {folder.string(), remote}, files);
}

int CopyText(const std::filesystem::path& file, const std::string& target)
{
    // Compared by checksum: a text of the same length written within the same
    // second as the one there must still replace it.
    return RunRclone("uploading " + Quoted(target),
                     {"copyto", "--checksum", "--header-upload", "Cache-Control: no-cache", "--header-upload",
                      "Content-Type: text/plain"},
                     {file.string(), target});
}

int DeleteRemoteFile(const std::string& remote, const std::string& path)
{
    // Filtered from the remote's top, which exists: only the folders on the
    // way are listed, and a missing one is no error.
    return RunRclone("removing " + Quoted(RemoteJoin(remote, path)), {"delete", "--include", "/" + path}, {remote},
                     std::string(), nullptr, {kDirectoryNotFound});
}

int ListRemoteFolders(const std::string& folder, std::vector<std::string>& names)
{
    std::string listing;
    names.clear();
    if (RunRclone("listing " + Quoted(folder), {"lsf", "--dirs-only"}, {folder}, std::string(), &listing,
                  {kDirectoryNotFound}) != 0)
        return 1;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '/')
            names.push_back(line.substr(0, line.size() - 1));
    }
    return 0;
}

int PurgeRemoteFolder(const std::string& folder)
{
    return RunRclone("removing " + Quoted(folder), {"purge"}, {folder});
}
