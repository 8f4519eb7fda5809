// Small files written through a part file, made new and flushed to the disk,
// that then takes the place of the old one.
#include "publish/file_write.h"

#include <system_error>

#include "publish/new_file.h"

namespace fs = std::filesystem;

// Returns the path a file is written to before it takes the place of path.
static fs::path PartPath(const fs::path& path)
{
    fs::path part = path;
    part += ".part";
    return part;
}

// Moves PartPath(path) over path in one step. Returns 0, or 1 when that fails
// (the part file is removed then).
static int ReplaceWithPart(const fs::path& path)
{
    std::error_code ec;
    fs::rename(PartPath(path), path, ec);
    if (!ec)
        return 0;
    fs::remove(PartPath(path), ec);
    return 1;
}

int WriteFileReplacing(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    // A part file left behind, or a link put there, is removed, never written through.
    fs::remove(PartPath(path), ec);
    NewFile part;
    std::string why;
    if (part.Create(PartPath(path), why) != 0)
        return 1;
    if (part.Write(bytes.data(), bytes.size()) != 0 || part.Finish() != 0) {
        fs::remove(PartPath(path), ec);
        return 1;
    }
    // The text on the disk before its name, and the name before this returns.
    if (ReplaceWithPart(path) != 0 || SyncFolder(path.parent_path()) != 0)
        return 1;
    return 0;
}
