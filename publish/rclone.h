// rclone, as korvan-publish push runs it: each step one rclone command, its
// messages on our standard error stream. A remote is "name:path", as rclone
// names it; rclone's own configuration and RCLONE_* variables apply.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Returns remote joined with a path below it ("store:cdn" and "1/x.txt" give "store:cdn/1/x.txt").
std::string RemoteJoin(const std::string& remote, const std::string& path);

// Copies the files of folder named in files (one path below folder a line) to
// remote under the same paths, with the headers of release files; files there
// already are left as they are. Returns 0, or 1 after reporting the failure.
int CopyReleaseFiles(const std::filesystem::path& folder, const std::string& files, const std::string& remote);

// Copies file to target (a remote path), with the headers of the texts in 1/,
// unless the same bytes are there. Returns 0, or 1 after reporting the failure.
int CopyText(const std::filesystem::path& file, const std::string& target);

// Removes the file at path below remote when it is there. Returns 0, or 1 after reporting the failure.
int DeleteRemoteFile(const std::string& remote, const std::string& path);

// Sets names to the folders directly below folder (a remote path); none when
// it does not exist. Returns 0, or 1 after reporting the failure.
int ListRemoteFolders(const std::string& folder, std::vector<std::string>& names);

// Removes folder (a remote path) with everything below it. Returns 0, or 1 after reporting the failure.
int PurgeRemoteFolder(const std::string& folder);
