// Downloads against a ScriptedServer: HttpConnection::DownloadToFile into temporary files, partial files.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "common/scoped_win.h"
#include "http/body_sink.h"
#include "http/download.h"
#include "http/http_connection.h"
#include "tests/support/recording_callback.h"
#include "tests/support/scripted_server.h"
#include "tests/support/work_folder.h"
#include "update/resume/resumed_download.h"
#include "update/whole_download.h"

namespace {

// Each test gets a fresh temporary path and its own ScriptedServer. The server is a member, so it
// is already listening when the test body runs. TearDown deletes the file before the fixture, and
// with it the server, is destroyed.
class DownloadToFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        char name[MAX_PATH];
        // With a unique value of 0, GetTempFileNameA also creates the file empty, so the target
        // already exists before each download. The 404 test's "old contents" is written over this
        // file.
        ASSERT_NE(0u, GetTempFileNameA(folder, "dl", 0, name));
        path = name;
    }
    // The result is ignored; the delete fails quietly when the file is gone or still held.
    void TearDown() override { DeleteFileA(path.c_str()); }

    bool Exists() const { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // Returns 0 when the file can be opened for writing now, else why not.
    DWORD WriteOpenError() const
    {
        // The open shares read and write, so a sharing violation means another handle still open
        // on the file refuses this writer.
        FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                    OPEN_EXISTING, 0, NULL));
        return file.IsOpen() ? 0 : GetLastError();
    }
    std::string Contents() const
    {
        // Binary mode returns the bytes unchanged, CR and LF included.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string path;
    ScriptedServer server;
};

}  // namespace

TEST_F(DownloadToFileTest, StreamsTheBodyAndReportsBeginBlocksEnd)
{
    // 300000 bytes cycling through a to z, large enough to come in several blocks.
    std::string body;
    for (int i = 0; i < 300000; ++i)
        body += static_cast<char>('a' + i % 26);
    // HttpResponse adds Content-Length: 300000. Stall keeps the server's side open afterwards, so
    // the download has to end on the announced length, not on the close.
    server.Add(ScriptedReply(HttpResponse("200 OK", body)).Stall());
    RecordingCallback callback;
    {
        HttpConnection connection;
        EXPECT_EQ(0, connection.DownloadToFile(server.Url("/f.gz").c_str(), path.c_str(), &callback));
        // Socket and file stay with the connection until it is destroyed.
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), WriteOpenError());
        // The server still holds the connection and has not seen the client close it.
        EXPECT_EQ(0u, server.ClosedByPeer());
    }
    // The client's close reaches the server's thread asynchronously, so this polls instead of
    // checking once.
    EXPECT_TRUE(ScriptedServer::WaitUntil([&] { return server.ClosedByPeer() == 1; }));
    EXPECT_EQ(0u, WriteOpenError());
    EXPECT_EQ(body, Contents());
    // At least a begin report, one data report and an end report.
    ASSERT_GE(callback.reports.size(), 3u);
    EXPECT_EQ(BINDSTATUS_BEGINDOWNLOADDATA, callback.reports.front().statusCode);
    EXPECT_EQ(BINDSTATUS_ENDDOWNLOADDATA, callback.reports.back().statusCode);
    EXPECT_EQ(300000u, callback.reports.back().progress);
    for (const ProgressReport& r : callback.reports)
        EXPECT_EQ(300000u, r.progressMax);
    // DownloadToFile takes no reference on the callback, while DownloadUrl in download_url_test
    // expects one AddRef and one Release.
    EXPECT_EQ(0, callback.addRefs);
    EXPECT_EQ(0, callback.releases);
}

TEST_F(DownloadToFileTest, AShortBodyIsInvalidDataAndStaysInTheFile)
{
    // Content-Length promises 1000 bytes, but the server sends 600 and closes gracefully. Unlike
    // DownloadUrl, which returns 0 on this reply, DownloadToFile reports RPC_E_INVALID_DATA and
    // sends no end report.
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 's'));
    RecordingCallback callback;
    {
        HttpConnection connection;
        EXPECT_EQ(RPC_E_INVALID_DATA, connection.DownloadToFile(server.Url("/").c_str(), path.c_str(), &callback));
    }
    EXPECT_EQ(std::string(600, 's'), Contents());
    EXPECT_EQ(0u, callback.Count(BINDSTATUS_ENDDOWNLOADDATA));
}

TEST_F(DownloadToFileTest, ALongLastBlockIsWrittenAndInvalidData)
{
    // 1100 bytes against Content-Length 1000, with the server left open. The extra 100 bytes
    // arrive and are written, and the result is RPC_E_INVALID_DATA; DownloadUrl returns 0 for the
    // same reply.
    server.Add(ScriptedReply("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1100, 'b')).Stall());
    {
        HttpConnection connection;
        EXPECT_EQ(RPC_E_INVALID_DATA, connection.DownloadToFile(server.Url("/").c_str(), path.c_str(), nullptr));
    }
    EXPECT_EQ(std::string(1100, 'b'), Contents());
}

TEST_F(DownloadToFileTest, CallbackAbortEndsAfterOneBlock)
{
    // The 300 ms pause makes the first 100 bytes arrive as a block of their own. So with
    // abortAtBlock at 1 the file holds exactly those 100 bytes and only one data report is made.
    server.Add(ScriptedReply("HTTP/1.0 200 OK\r\nContent-Length: 300\r\n\r\n" + std::string(100, '1'))
                   .Pause(300).Send(std::string(200, '2')));
    RecordingCallback callback;
    callback.abortAtBlock = 1;
    {
        HttpConnection connection;
        EXPECT_EQ(E_ABORT, connection.DownloadToFile(server.Url("/").c_str(), path.c_str(), &callback));
    }
    EXPECT_EQ(std::string(100, '1'), Contents());
    EXPECT_EQ(1u, callback.Count(BINDSTATUS_DOWNLOADINGDATA));
}

TEST_F(DownloadToFileTest, A404LeavesTheCreatedFileEmpty)
{
    {
        // The temporary stream is closed at the end of this statement, so the file is free for the
        // download.
        std::ofstream(path, std::ios::binary) << "old contents";
    }
    server.Add(HttpResponse("404 Not Found", "missing"));
    {
        HttpConnection connection;
        // The status 404 gives 2, and the target is held until the connection is destroyed.
        // Afterwards it exists but is empty, so it was truncated even though no body was kept.
        EXPECT_EQ(2, connection.DownloadToFile(server.Url("/").c_str(), path.c_str(), nullptr));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), WriteOpenError());
    }
    EXPECT_TRUE(Exists());
    EXPECT_EQ("", Contents());
}

TEST_F(DownloadToFileTest, RefusesASecondTargetOnTheSameConnection)
{
    // Only one reply is queued; a second request on a new connection would be answered by the
    // fallback.
    server.Add(HttpResponse("200 OK", "x"));
    std::string second = path + ".second";
    HttpConnection connection;
    EXPECT_EQ(0, connection.DownloadToFile(server.Url("/").c_str(), path.c_str(), nullptr));
    // A second target on the same connection is refused with 1. The file is not created, and no
    // new connection is made.
    EXPECT_EQ(1, connection.DownloadToFile(server.Url("/").c_str(), second.c_str(), nullptr));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(second.c_str()));
    EXPECT_EQ(1u, server.ConnectionCount());
}

TEST_F(DownloadToFileTest, ReturnsTheWin32CodeWhenTheFileCannotBeCreated)
{
    std::string missing = path + ".dir\\file";
    HttpConnection connection;
    // The target's folder does not exist. CreateFile's error comes back unchanged, before any
    // connection is made, and no file is left to take.
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, connection.DownloadToFile(server.Url("/").c_str(), missing.c_str(), nullptr));
    EXPECT_EQ(INVALID_HANDLE_VALUE, connection.TakeFile());
    EXPECT_EQ(0u, server.ConnectionCount());
}

TEST_F(DownloadToFileTest, ARefusedPartialStartsOverAndUpdateCompleteRemovesPartialsNotListed)
{
    WorkFolder work;
    // Partial names are keyed on file name and MD5, so m1 and m0 give two separate partials for
    // a.exe.
    const std::string kept = "launcher-partial\\" + PartialFileName("a.exe", "m1");
    ASSERT_TRUE(CreateDirectoryA("launcher-partial", NULL) && WriteFileBytes(kept, "01234567"));
    ASSERT_TRUE(WriteFileBytes("launcher-partial\\" + PartialFileName("a.exe", "m0"), "other md5"));
    // The first request asks for bytes=8-, the size of the 8-byte partial. The 416 refuses it, so
    // the second reply, a whole 200 body, goes into the same partial file from its first byte.
    server.Add(HttpResponse("416 Range Not Satisfiable", "", "Content-Range: bytes */20\r\n"));
    server.Add(HttpResponse("200 OK", "whole body"));
    ResumedDownload resumed;
    std::unique_ptr<ArchiveFile> archive = resumed.Open("a.exe", "m1", nullptr);
    EXPECT_EQ(0, archive->Attempt(server.Url("/a.gz"), nullptr));
    std::string bytes;
    EXPECT_TRUE(!archive->Resumed() && ReadFileBytes(kept, &bytes) && bytes == "whole body");
    EXPECT_TRUE(server.Requests().size() == 2 && server.Requests()[0].find("\r\nRange: bytes=8-\r\n") != std::string::npos);
    // The manifest lists only a.exe with m1, so the m0 partial is removed and the m1 one stays.
    resumed.UpdateComplete(Manifest{{"a.exe", "m1"}});
    EXPECT_EQ(std::vector<std::string>{PartialFileName("a.exe", "m1")}, FilesMatching(work.path + "launcher-partial\\", "*"));
}

TEST_F(DownloadToFileTest, ATemporaryFileThatWouldNotOpenIsOpenedAtTheNextAttempt)
{
    WorkFolder work;
    // Temporary files go to the work folder, where the mj*.tmp pattern can count them; Open alone
    // has already made one.
    TempFolderOverride temp(work.path);
    server.Add(HttpResponse("200 OK", "whole body"));
    WholeDownload whole;
    std::unique_ptr<ArchiveFile> archive = whole.Open("a.exe", "m1", nullptr);
    std::vector<std::string> made = FilesMatching(work.path, "mj*.tmp");
    ASSERT_EQ(1u, made.size());
    {
        // Held without sharing, as a scanner may hold a new file.
        FileHandle held(CreateFileA((work.path + made[0]).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL));
        ASSERT_TRUE(held.IsOpen());
        // While another handle refuses all sharing, the attempt fails before connecting. The next
        // attempt, after the handle is closed, opens the same file and succeeds.
        EXPECT_NE(0, archive->Attempt(server.Url("/a.gz"), nullptr));
        EXPECT_EQ(0u, server.ConnectionCount());
    }
    EXPECT_EQ(0, archive->Attempt(server.Url("/a.gz"), nullptr));
    // Sixteen bytes hold the 10-byte body; read gives the count actually returned.
    char bytes[16] = "";
    DWORD read = 0;
    // The handle's position is past the written body, so it is rewound before reading back.
    SetFilePointer(archive->Handle(), 0, NULL, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(archive->Handle(), bytes, sizeof bytes, &read, NULL));
    EXPECT_EQ("whole body", std::string(bytes, read));
}

// A sink that keeps what it is shown.
struct KeepingSink : BodySink {
    // Restart empties what was kept and counts the call, so seen holds only the latest attempt's
    // bytes.
    void Restart() override
    {
        seen.clear();
        ++restarts;
    }
    void Add(const void* data, size_t size) override { seen.append(static_cast<const char*>(data), size); }
    // UINT64_MAX by default, so a sink whose most is left alone sets no bound.
    uint64_t MostBytes() const override { return most; }
    std::string seen;
    int restarts = 0;
    uint64_t most = UINT64_MAX;
};

// Past the sink's bound, as announced or without end, a fresh temporary file or
// a resumed partial is emptied and the sink restarted; a bounded text stops too.
TEST_F(DownloadToFileTest, ABodyPastItsBoundIsDroppedWholeResumedOrText)
{
    WorkFolder work;
    TempFolderOverride temp(work.path);
    // A 600-byte partial of a.exe with m1, which ResumedDownload picks up.
    ASSERT_TRUE(CreateDirectoryA("launcher-partial", NULL) &&
                WriteFileBytes("launcher-partial\\" + PartialFileName("a.exe", "m1"), std::string(600, 'p')));
    const std::string endless = HttpResponse("200 OK", "", "", false);
    // The replies are taken in order by WholeDownload, then ResumedDownload, then the text
    // download. The first and last send no Content-Length and never end.
    server.Add(ScriptedReply(endless).Endless(std::string(700, 'e')));
    // The resumed download's 600 bytes plus these 500 make the announced total of 1100, which
    // passes the sink's bound of 1000.
    server.Add(HttpResponse("206 Partial Content", std::string(500, 'r'), "Content-Range: bytes 600-1099/1100\r\n"));
    server.Add(ScriptedReply(endless).Endless(std::string(700, 't')));
    KeepingSink sink;
    sink.most = 1000;
    WholeDownload whole;
    ResumedDownload resumed;
    for (ArchiveDownload* download : {static_cast<ArchiveDownload*>(&whole), static_cast<ArchiveDownload*>(&resumed)}) {
        std::unique_ptr<ArchiveFile> archive = download->Open("a.exe", "m1", &sink);
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, archive->Attempt(server.Url("/a.gz"), nullptr));
        // The handle shows size 0, so even the resumed partial's 600 bytes were dropped.
        EXPECT_EQ(0u, GetFileSize(archive->Handle(), NULL));
        // The same sink serves both downloads, so restarts counts across them; an empty seen shows
        // the latest restart came last.
        EXPECT_TRUE(sink.seen.empty() && sink.restarts > 0);
    }
    std::string text;
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, DownloadWholeToString(server.Url("/t").c_str(), text, 1000));
    EXPECT_EQ("", text);
    // One connection per download: passing the bound ends the download, and no attempt is retried.
    EXPECT_EQ(3u, server.ConnectionCount());
}

// What a judge sees is what the unpack reads: each attempt starts file and sink
// afresh, and the file stays held, no other writer admitted, with the bytes seen.
TEST_F(DownloadToFileTest, TheSinkSeesExactlyTheBytesOfTheHeldTemporaryFile)
{
    WorkFolder work;
    TempFolderOverride temp(work.path);
    // First reply: 600 of 1000 announced bytes, then a close, which is invalid data. Second reply:
    // a complete body.
    server.Add("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(600, 's'));
    server.Add(HttpResponse("200 OK", "whole body"));
    KeepingSink sink;
    WholeDownload whole;
    std::unique_ptr<ArchiveFile> archive = whole.Open("a.exe", "m1", &sink);
    EXPECT_EQ(RPC_E_INVALID_DATA, archive->Attempt(server.Url("/a.gz"), nullptr));
    EXPECT_EQ(std::string(600, 's'), sink.seen);
    EXPECT_EQ(0, archive->Attempt(server.Url("/a.gz"), nullptr));
    EXPECT_EQ("whole body", sink.seen);
    // One restart per attempt. The second restart discarded the 600 bytes of the failed attempt,
    // which is why seen equals the file.
    EXPECT_EQ(2, sink.restarts);
    char bytes[16] = "";
    DWORD read = 0;
    SetFilePointer(archive->Handle(), 0, NULL, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(archive->Handle(), bytes, sizeof bytes, &read, NULL));
    EXPECT_EQ(sink.seen, std::string(bytes, read));
    std::vector<std::string> made = FilesMatching(work.path, "mj*.tmp");
    ASSERT_EQ(1u, made.size());
    // The archive still holds the temporary file and refuses a writer, even one that shares read
    // and write.
    FileHandle writer(CreateFileA((work.path + made[0]).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  NULL, OPEN_EXISTING, 0, NULL));
    EXPECT_FALSE(writer.IsOpen());
}

// Partials that are not the launcher's own: one in the temporary folder, one
// that is a second name of another file, a partial folder that can't be made
// (a file holds its name). Each download starts from the first byte, in a new
// file, and leaves the planted bytes alone.
TEST_F(DownloadToFileTest, OnlyAPartialOfTheWorkingFolderWithOneNameIsResumed)
{
    const std::string name = PartialFileName("a.exe", "m1"), planted = "01234567";
    for (const char* plant : {"temp", "hard link", "folder taken"}) {
        WorkFolder work;
        ASSERT_TRUE(CreateDirectoryA("temp", NULL) && CreateDirectoryA("temp\\launcher-partial", NULL));
        TempFolderOverride temp(work.path + "temp\\");
        // In the temp case the planted bytes are the temporary folder's own partial. Otherwise
        // they are a plain file named victim in the working folder.
        const std::string victim = plant == std::string("temp") ? "temp\\launcher-partial\\" + name : "victim";
        ASSERT_TRUE(WriteFileBytes(victim, planted));
        if (plant == std::string("hard link")) {
            // The working folder's partial is made a second name of victim, so writing through
            // that name would change victim.
            ASSERT_TRUE(CreateDirectoryA("launcher-partial", NULL) &&
                        CreateHardLinkA(("launcher-partial\\" + name).c_str(), "victim", NULL));
        } else if (plant == std::string("folder taken")) {
            // A file takes the name launcher-partial, so no partial folder can be made in the
            // working folder.
            ASSERT_TRUE(WriteFileBytes("launcher-partial", "a file"));
        }
        // A server per plant, so each plant's request count starts at zero; the fixture's server
        // is not used here.
        ScriptedServer fresh;
        fresh.Add(HttpResponse("200 OK", "whole body"));
        ResumedDownload resumed;
        std::unique_ptr<ArchiveFile> archive = resumed.Open("a.exe", "m1", nullptr);
        EXPECT_EQ(0, archive->Attempt(fresh.Url("/a.gz"), nullptr)) << plant;
        std::string bytes, kept;
        EXPECT_TRUE(ReadFileBytes(victim, &bytes) && bytes == planted) << plant;
        EXPECT_TRUE(fresh.Requests().size() == 1 && fresh.Requests()[0].find("Range:") == std::string::npos) << plant;
        const bool inWorkingFolder = ReadFileBytes("launcher-partial\\" + name, &kept);
        // The working-folder partial holds the new body in the temp and hard-link cases. Victim
        // keeping its bytes shows the linked name was given a new file instead of being written
        // through. In the folder-taken case no such partial can be read.
        EXPECT_EQ(plant != std::string("folder taken"), inWorkingFolder && kept == "whole body") << plant;
        archive->Remove();
        // Whichever file the download used, Remove leaves no mj* file in the temporary folder.
        EXPECT_TRUE(FilesMatching(work.path + "temp\\", "mj*").empty()) << plant;
    }
}
