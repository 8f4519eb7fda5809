// Reading game files: their MD5, and their deterministic gzip archives, and
// unpacking an archive as the launcher does.
#include "publish/compress.h"

#include <fstream>
#include <vector>
#include <zlib.h>

#include "publish/gzip_input.h"
#include "publish/sign.h"
#include "rules/md5.h"

namespace fs = std::filesystem;

namespace {

// Accumulates the MD5, CRC-32 and size of a stream of bytes.
class DigestBuilder {
public:
    void Add(const char* data, size_t size)
    {
        md5.Update(data, size);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), (uInt)size);
        total += size;
    }
    void Finish(FileDigest& digest)
    {
        unsigned char bytes[16];
        md5.Final(bytes);
        digest.md5 = Md5Text(bytes);
        digest.crc = (uint32_t)crc;
        digest.size = total;
    }

private:
    Md5 md5;
    uLong crc = crc32(0, Z_NULL, 0);
    uint64_t total = 0;
};

// Where the compressed bytes go: the new archive, and the SHA-256 of exactly
// what was written to it.
struct ArchiveOutput {
    NewFile& file;
    Sha256Stream sha256;
    uint64_t size;

    // Returns 0, or 1 when the bytes can't be written.
    int Write(const char* data, size_t count)
    {
        sha256.Add(data, count);
        size += count;
        return file.Write(data, count);
    }
};

// Owns a deflate stream that writes gzip.
class GzipDeflater {
public:
    GzipDeflater()
    {
        header.os = 255;   // "unknown": the same bytes from every platform's build
        ok = deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK &&
             deflateSetHeader(&stream, &header) == Z_OK;
    }
    ~GzipDeflater() { deflateEnd(&stream); }
    GzipDeflater(const GzipDeflater&) = delete;
    GzipDeflater& operator=(const GzipDeflater&) = delete;

    // Compresses size bytes (flush Z_FINISH ends the stream) into out.
    // Returns 0, or 1 when zlib or the output fails.
    int Write(const char* data, size_t size, int flush, ArchiveOutput& out)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = (uInt)size;
        char buffer[65536];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            int status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR)
                return 1;
            if (out.Write(buffer, sizeof buffer - stream.avail_out) != 0)
                return 1;
        } while (stream.avail_out == 0);
        return 0;
    }

    bool ok;

private:
    z_stream stream{};
    gz_header header{};
};

} // namespace

int ReadFileDigest(const fs::path& path, FileDigest& digest)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 1;
    DigestBuilder builder;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        builder.Add(buffer, (size_t)in.gcount());
    if (in.bad())
        return 1;
    builder.Finish(digest);
    return 0;
}

int CompressFile(const fs::path& source, NewFile& target, FileDigest& digest, ArchiveFacts& written)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return kSourceUnreadable;
    GzipDeflater deflater;
    if (!deflater.ok)
        return kArchiveUnwritable;
    ArchiveOutput out{target, {}, 0};
    DigestBuilder builder;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        size_t n = (size_t)in.gcount();
        builder.Add(buffer, n);
        if (deflater.Write(buffer, n, Z_NO_FLUSH, out) != 0)
            return kArchiveUnwritable;
    }
    if (in.bad())
        return kSourceUnreadable;
    if (deflater.Write(nullptr, 0, Z_FINISH, out) != 0 || target.Finish() != 0)
        return kArchiveUnwritable;
    builder.Finish(digest);
    written.sha256 = out.sha256.Finish();
    written.size = out.size;
    return kCompressed;
}

// Returns the little-endian 32-bit value at bytes.
static uint32_t LittleEndian32(const unsigned char* bytes)
{
    return bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

bool ArchiveMatches(OpenedFile& archive, const FileDigest& digest)
{
    unsigned char head[2], trailer[8];
    uint64_t size;
    if (archive.Size(size) != 0 || size < 18 || archive.ReadAt(0, head, 2) != 2 || head[0] != 0x1f || head[1] != 0x8b)
        return false;
    if (archive.ReadAt(size - 8, trailer, 8) != 8)
        return false;
    return LittleEndian32(trailer) == digest.crc && LittleEndian32(trailer + 4) == (uint32_t)digest.size;
}

int UnpackedMd5(const fs::path& path, std::string& md5, std::string& why)
{
    gzFile in = OpenGzipForReading(path);
    if (in == nullptr)
        return kUnpackNotOpened;
    Md5 digest;
    char buffer[65536];
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        digest.Update(buffer, (size_t)n);
    int status = kUnpacked;
    if (n < 0) {
        int code;
        why = gzerror(in, &code);
        status = kUnpackFailed;
    }
    if (gzclose(in) != Z_OK && status == kUnpacked) {
        why = "the archive ends early";
        status = kUnpackFailed;
    }
    unsigned char bytes[16];
    digest.Final(bytes);
    md5 = Md5Text(bytes);
    return status;
}

namespace {

// Owns an inflate stream that reads exactly one gzip member and checks its trailer.
class GzipMemberReader {
public:
    GzipMemberReader() { ok = inflateInit2(&stream, 16 + 15) == Z_OK; }
    ~GzipMemberReader() { inflateEnd(&stream); }
    GzipMemberReader(const GzipMemberReader&) = delete;
    GzipMemberReader& operator=(const GzipMemberReader&) = delete;

    // Unpacks the next size bytes of the archive into md5 and, when given,
    // bytes (up to limit). Any byte after the member's end, a damaged member
    // or more than limit bytes clears ok.
    void Add(const unsigned char* data, size_t size, Md5& md5, std::string* bytes, uint64_t limit)
    {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = (uInt)size;
        while (ok && stream.avail_in > 0) {
            if (ended) {
                ok = false;   // bytes after the member, which zlib's reader would skip
                break;
            }
            unsigned char buffer[65536];
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            int status = inflate(&stream, Z_NO_FLUSH);
            size_t produced = sizeof buffer - stream.avail_out;
            md5.Update(reinterpret_cast<char*>(buffer), produced);
            if (bytes != nullptr) {
                if (produced > limit - bytes->size()) {
                    ok = false;
                    tooLarge = true;
                    break;
                }
                bytes->append(reinterpret_cast<char*>(buffer), produced);
            }
            if (status == Z_STREAM_END)
                ended = true;
            else if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_in == 0))
                ok = false;
        }
    }

    // Returns true when the archive so far is exactly one complete member.
    bool Complete() const { return ok && ended; }

    bool tooLarge = false;

private:
    z_stream stream{};
    bool ok = false;
    bool ended = false;
};

} // namespace

int ReadArchive(OpenedFile& archive, bool unpack, ArchiveFacts& facts, std::string* bytes, uint64_t limit)
{
    if (bytes != nullptr)
        bytes->clear();
    Sha256Stream sha256;
    GzipMemberReader member;
    Md5 md5;
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t offset = 0;
    long long n;
    while ((n = archive.ReadAt(offset, buffer.data(), buffer.size())) > 0) {
        sha256.Add(buffer.data(), (size_t)n);
        if (unpack)
            member.Add(buffer.data(), (size_t)n, md5, bytes, limit);
        offset += (uint64_t)n;
    }
    if (n < 0)
        return kArchiveUnreadable;
    if (member.tooLarge)
        return kArchiveTooLarge;
    facts.size = offset;
    facts.sha256 = sha256.Finish();
    facts.oneMember = unpack && member.Complete();
    unsigned char digest[16];
    md5.Final(digest);
    facts.md5 = facts.oneMember ? Md5Text(digest) : std::string();
    return kArchiveRead;
}
