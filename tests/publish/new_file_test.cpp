// The files korvan-publish makes new in OUT_DIR, and the archives it reads back
// through descriptors, against what others may put in their place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "publish/compress.h"
#include "publish/file_write.h"
#include "publish/new_file.h"
#include "publish/sign.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder of one test, removed after it.
class Scratch : public testing::Test {
protected:
    // mkdtemp fills in the trailing XXXXXX of the buffer in place and creates a folder that did
    // not exist before, so each test gets its own. If it returns null, the ASSERT ends SetUp
    // before dir is set.
    void SetUp() override
    {
        char pattern[] = "/tmp/korvan-new-file-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir = pattern;
    }
    // Removes the folder and everything a test left in it, including links and fifos.
    void TearDown() override { fs::remove_all(dir); }

    // Returns the whole file as bytes, or an empty string when it cannot be opened.
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

    fs::path dir;
};

// lstat reports a link's own mode, not its target's. The mask keeps the permission, set-id and
// sticky bits, so a folder made 0700 compares equal to 0700. A missing path gives -1.
int ModeOf(const fs::path& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

} // namespace

// Make returns 1 both for an existing folder and for a link to one, and removes neither. A folder
// it makes stays 0700 until Name gives it 0755 and its temporary name disappears. A NewFolder
// destroyed without Name takes its folder and contents with it.
TEST_F(Scratch, AFolderIsMadeNewAndOnlyTheOwnerEntersItUntilItIsNamed)
{
    fs::create_directory(dir / "taken");
    fs::create_directory_symlink(dir / "taken", dir / "link");
    std::string why;
    for (const char* name : {"taken", "link"}) {
        NewFolder folder;
        EXPECT_EQ(1, folder.Make(dir / name, why)) << name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken") && fs::is_symlink(dir / "link"));   // not removed either
    {
        NewFolder folder;
        ASSERT_EQ(0, folder.Make(dir / "new", why));
        EXPECT_EQ(0700, ModeOf(dir / "new"));
        NewFile file;
        // Create makes the missing sub and deep folders itself; why carries the reason that is
        // printed on failure.
        ASSERT_EQ(0, folder.Create("sub/deep/a.gz", file, why)) << why;
        ASSERT_EQ(0, file.Write("abc", 3));
        ASSERT_EQ(0, file.Finish());
        NewFile again, other;
        // Creating a relative path a second time fails, while a sibling inside an already made
        // subfolder succeeds.
        EXPECT_EQ(1, folder.Create("sub/deep/a.gz", again, why));
        EXPECT_EQ(0, folder.Create("sub/b.gz", other, why));
        fs::create_directory(dir / "final");
        EXPECT_EQ(1, folder.Name(dir / "final", why));   // taken: never replaced
        fs::remove(dir / "final");
        // Once the blocking folder is gone, naming succeeds. The NewFolder is destroyed at the end
        // of the block and must leave a named folder in place.
        ASSERT_EQ(0, folder.Name(dir / "final", why)) << why;
    }
    EXPECT_EQ("abc", Read(dir / "final" / "sub" / "deep" / "a.gz"));
    EXPECT_EQ(0755, ModeOf(dir / "final"));
    EXPECT_FALSE(fs::exists(dir / "new"));
    {
        // This scope ends without Name, so only the destructor acts on unnamed.
        NewFolder unnamed;
        ASSERT_EQ(0, unnamed.Make(dir / "unnamed", why));
    }
    EXPECT_FALSE(fs::exists(dir / "unnamed"));   // removed with what is in it
}

// Both a plain folder and a link put at the temporary name after the real one was moved aside make
// Name return 1. The destructor then leaves both the replacement and the moved folder, so
// NewFolder acts on the folder it made, not on whatever the path now names.
TEST_F(Scratch, AFolderMovedOrReplacedWhileWrittenIsNeitherNamedNorRemoved)
{
    std::string why;
    for (int replaced = 0; replaced < 2; replaced++) {
        {
            NewFolder folder;
            ASSERT_EQ(0, folder.Make(dir / ".tmp", why));
            fs::rename(dir / ".tmp", dir / "aside");
            if (replaced)
                fs::create_directory_symlink(dir / "aside", dir / ".tmp");
            else
                fs::create_directory(dir / ".tmp");
            EXPECT_EQ(1, folder.Name(dir / "final", why));
            // symlink_status makes even a dangling link at final count as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "final")));
        }
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / ".tmp")) && fs::is_directory(dir / "aside"));
        // Cleared so the second round can reuse both names.
        fs::remove(dir / ".tmp");
        fs::remove(dir / "aside");
    }
}

TEST_F(Scratch, NewFilesAndOpenedFilesNeverGoThroughLinksOrFifos)
{
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    Write(dir / "victim", "victim");
    fs::create_symlink(dir / "fifo", dir / "to-fifo");
    fs::create_symlink(dir / "victim", dir / "to-victim");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    std::string why;
    // Create refuses every name that already exists: a link to a fifo, a link to a file, a
    // dangling link and a plain file. Open accepts only the plain file.
    for (const char* name : {"to-fifo", "to-victim", "dangling", "victim"}) {
        NewFile file;
        EXPECT_EQ(1, file.Create(dir / name, why)) << name;
        OpenedFile opened;
        EXPECT_EQ(name == std::string("victim") ? 0 : 1, opened.Open(dir / name)) << name;
    }
    OpenedFile fifo, folder;
    EXPECT_EQ(1, fifo.Open(dir / "fifo"));
    EXPECT_EQ(1, folder.Open(dir));
    // The dangling link's target was not created, so Create did not follow the link.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    // A part file left as a link is removed, not written through.
    for (const char* link : {"to-fifo", "to-victim"}) {
        // The link at text.part points at either the fifo or the victim file. The write must still
        // succeed and leave the link's name as the content of text.
        fs::create_symlink(dir / link, dir / "text.part");
        ASSERT_EQ(0, WriteFileReplacing(dir / "text", link));
        EXPECT_EQ(link, Read(dir / "text"));
    }
    // No bytes reached the victim through either link.
    EXPECT_EQ("victim", Read(dir / "victim"));
}

// After the two renames, the path archive names the planted file. Link still links the file that
// was opened, so new/sub/a.gz reads "checked".
TEST_F(Scratch, ALinkIsOfTheOpenedFileWhateverThePathNamesLater)
{
    Write(dir / "archive", "checked");
    Write(dir / "other", "planted");
    std::string why;
    NewFolder folder;
    ASSERT_EQ(0, folder.Make(dir / "new", why));
    OpenedFile opened;
    ASSERT_EQ(0, opened.Open(dir / "archive"));
    fs::rename(dir / "archive", dir / "aside");
    fs::rename(dir / "other", dir / "archive");
    ASSERT_EQ(0, folder.Link("sub/a.gz", opened));
    EXPECT_EQ("checked", Read(dir / "new" / "sub" / "a.gz"));
    char bytes[16];
    // ReadAt returns the count read: the 7-byte file from offset 0 fills 7 of the 16 bytes, and
    // from offset 4 only 3 bytes remain.
    EXPECT_EQ(7, opened.ReadAt(0, bytes, sizeof bytes));
    EXPECT_EQ(3, opened.ReadAt(4, bytes, sizeof bytes));
    // A file others may write could change after its check: copied, not linked.
    Write(dir / "writable", "x");
    // Adding group write alone is enough for Link to refuse the file.
    fs::permissions(dir / "writable", fs::perms::group_write, fs::perm_options::add);
    OpenedFile writable;
    ASSERT_EQ(0, writable.Open(dir / "writable"));
    EXPECT_EQ(1, folder.Link("b.gz", writable));
    EXPECT_EQ(1, folder.Link("sub/a.gz", opened));   // the name is taken
    fs::remove(dir / "aside");
    fs::remove(dir / "new" / "sub" / "a.gz");
    EXPECT_EQ(1, folder.Link("c.gz", opened));   // no name left to link: the caller copies
}

// The source is 100,003 bytes. The sha256 and size CompressFile reports must match the archive
// file as it lies on disk.
TEST_F(Scratch, ArchivesAreOneGzipMemberWithNothingAfterIt)
{
    Write(dir / "game.exe", std::string(100000, 'k') + "end");
    std::string why;
    NewFile target;
    ASSERT_EQ(0, target.Create(dir / "game.exe.gz", why));
    FileDigest digest;
    ArchiveFacts written;
    ASSERT_EQ(kCompressed, CompressFile(dir / "game.exe", target, digest, written));
    std::string archive = Read(dir / "game.exe.gz"), sum;
    ASSERT_EQ(0, Sha256OfFile(dir / "game.exe.gz", sum));
    EXPECT_EQ(sum, written.sha256);   // of the bytes as written
    EXPECT_EQ(archive.size(), written.size);

    std::string damaged = archive;
    // A gzip trailer is the CRC-32 followed by the 4-byte length, so the sixth byte from the end
    // lies inside the CRC.
    damaged[damaged.size() - 6] ^= 1;   // the CRC-32
    // The cases are: one clean member, then trailing "x", two members, a stray copy of the 8-byte
    // trailer, one byte cut off, a damaged CRC and an empty file. Each is still read, with sha256
    // and size taken over the raw bytes. Only the first counts as one member and gets the md5 of
    // its unpacked bytes.
    const std::string cases[] = {archive, archive + "x", archive + archive, archive + archive.substr(archive.size() - 8),
                                 archive.substr(0, archive.size() - 1), damaged, ""};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        Write(dir / "case.gz", cases[i]);
        OpenedFile opened;
        ArchiveFacts facts;
        ASSERT_EQ(0, opened.Open(dir / "case.gz"));
        ASSERT_EQ(kArchiveRead, ReadArchive(opened, true, facts));
        ASSERT_EQ(0, Sha256OfFile(dir / "case.gz", sum));
        EXPECT_EQ(sum, facts.sha256) << i;
        EXPECT_EQ(cases[i].size(), facts.size) << i;
        EXPECT_EQ(i == 0, facts.oneMember) << i;
        EXPECT_EQ(i == 0 ? digest.md5 : "", facts.md5) << i;
        // With false as the second argument, oneMember stays false even for the clean archive, yet
        // the sha256 is still taken.
        ASSERT_EQ(kArchiveRead, ReadArchive(opened, false, facts));
        EXPECT_TRUE(!facts.oneMember && facts.sha256 == sum) << i;
    }
    // The unpacked bytes themselves, for a patch's older version, up to a limit.
    Write(dir / "case.gz", archive);
    OpenedFile opened;
    ArchiveFacts facts;
    std::string bytes = "left over";
    ASSERT_EQ(0, opened.Open(dir / "case.gz"));
    // A limit equal to the unpacked size, 100,003 bytes, is accepted, and "left over" is replaced
    // rather than appended to. One byte less gives kArchiveTooLarge.
    ASSERT_EQ(kArchiveRead, ReadArchive(opened, true, facts, &bytes, digest.size));
    EXPECT_TRUE(facts.oneMember && bytes == Read(dir / "game.exe"));
    EXPECT_EQ(kArchiveTooLarge, ReadArchive(opened, true, facts, &bytes, digest.size - 1));
}
