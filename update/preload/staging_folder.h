// The folder of the working folder where the files of the next release wait
// for their day, each the finished program, ready to be moved into place.
#pragma once
#include <string>
#include "common/scoped_win.h"
#include "rules/key_value_list.h"

static const char StagingFolderName[] = "launcher-staged";

// A player may write into the folder: it is held open while it is used, so
// that it stays the folder checked and never becomes a link, and each file
// in it is opened as itself and hashed before it counts. File names are
// made from the list's name and MD5, so that no byte of the list reaches the
// file system and the folder has no subfolders to be linked elsewhere.
class StagingFolder {
public:
    // Holds the folder, made first when make is set. Returns true when held.
    bool Hold(bool make);
    bool Held() const { return folder.IsOpen(); }
    // Lets the folder go.
    void Release() { folder.Reset(); }

    // Returns the path that the file of name at md5 is staged at.
    static std::string PathOf(const std::string& name, const std::string& md5);

    // Returns true when the folder is held and the file staged for name holds
    // exactly the bytes of md5, read now.
    bool Holds(const std::string& name, const std::string& md5) const;

    // Removes every file of the folder but those staged for the entries of
    // live and preloaded, then the folder when it is empty. The folder is let go.
    void KeepOnly(const Manifest& live, const Manifest& preloaded);

private:
    FileHandle folder;
};
