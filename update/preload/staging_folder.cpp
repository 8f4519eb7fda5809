#include "update/preload/staging_folder.h"
#include "rules/md5.h"
#include "update/file_md5.h"
#include "update/own_files.h"

bool StagingFolder::Hold(bool make)
{
    if (folder.IsOpen())
        return true;
    if (make)
        CreateDirectoryA(StagingFolderName, NULL);   // an existing folder is fine
    folder.Reset(OpenOwnFolder(StagingFolderName));
    return folder.IsOpen();
}

std::string StagingFolder::PathOf(const std::string& name, const std::string& md5)
{
    return std::string(StagingFolderName) + "\\" + EntryFileName(name, md5, ".staged");
}

bool StagingFolder::Holds(const std::string& name, const std::string& md5) const
{
    if (!folder.IsOpen())
        return false;
    FileHandle file(OpenOwnFile(PathOf(name, md5), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    return file.IsOpen() && Md5TextEqual(HandleMd5(file.handle, 65536), md5);
}

void StagingFolder::KeepOnly(const Manifest& live, const Manifest& preloaded)
{
    if (!Hold(false))
        return;
    // The held folder stays the one checked while its files go.
    RemoveOtherEntryFiles(StagingFolderName, "*", ".staged", live, preloaded);
    folder.Reset();
    RemoveDirectoryA(StagingFolderName);   // only when it is empty now
}
