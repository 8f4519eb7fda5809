// Release signatures through OpenSSL 3 (EVP): SHA-256, RSA keys, PKCS#1 v1.5.
#include "publish/sign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>
#include <fstream>
#include <memory>
#include <system_error>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace fs = std::filesystem;

namespace {

// Each deleter lets a unique_ptr free its OpenSSL or stdio object on every return path, early
// failures included, so no function below frees these by hand.
struct FreeBio { void operator()(BIO* b) const { BIO_free(b); } };
struct FreeKey { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct FreeContext { void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); } };
struct CloseFile { void operator()(FILE* f) const { fclose(f); } };
typedef std::unique_ptr<BIO, FreeBio> Bio;
typedef std::unique_ptr<EVP_PKEY, FreeKey> Key;
typedef std::unique_ptr<EVP_MD_CTX, FreeContext> Context;
typedef std::unique_ptr<FILE, CloseFile> File;

// A key protected by a passphrase is refused instead of asking on the terminal.
int NoPassphrase(char*, int, int, void*)
{
    // Returning 0 as the passphrase length makes decryption of an encrypted PEM fail, so the PEM
    // read yields null and KeepUsable reports it like any other unreadable key.
    return 0;
}

// Returns true for an RSA key of at least 2048 bits.
bool IsUsableRsa(EVP_PKEY* key)
{
    // The base id of an RSA-PSS key is EVP_PKEY_RSA_PSS, not EVP_PKEY_RSA, so such keys are
    // refused too; the bit count is the modulus size, so a 1024-bit key fails and the 3072-bit
    // keys GenerateKeyPair makes pass.
    return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA && EVP_PKEY_get_bits(key) >= 2048;
}

// Returns the lower-case hexadecimal text of size bytes.
std::string HexText(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; i++) {
        // High nibble first, then low: the byte 0x3c gives "3c", so a 32-byte SHA-256 digest
        // becomes 64 characters.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Keeps key, just read from PEM, when it is a usable RSA key. Returns 0, or 1 with why.
int KeepUsable(bool isPrivate, Key& key, std::string& why)
{
    // A null key means the PEM read found no key of the wanted kind, which also covers a
    // passphrase-protected file and, when reading a private key, a public-key file.
    if (!key) {
        why = isPrivate ? "not a PEM private key without passphrase (a public key?)" : "not a PEM public key";
        return 1;
    }
    if (!IsUsableRsa(key.get())) {
        why = "not an RSA key of at least 2048 bits";
        // The key is dropped so that a caller never holds a key this check refused.
        key.reset();
        return 1;
    }
    return 0;
}

// Reads a PEM public key from its text. Returns 0, or 1 with why.
int ReadPublicText(const std::string& pem, Key& key, std::string& why)
{
    // The memory BIO reads pem's bytes in place, so pem must outlive bio, which it does within
    // this call.
    Bio bio(BIO_new_mem_buf(pem.data(), (int)pem.size()));
    // When the BIO can't be made, key becomes null and the failure is reported as "not a PEM
    // public key".
    key.reset(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr) : nullptr);
    return KeepUsable(false, key, why);
}

// Reads a PEM key at path, private or public. Returns 0, or 1 with why.
int ReadKey(const fs::path& path, bool isPrivate, Key& key, std::string& why)
{
    std::error_code ec;
    // Checking first keeps "missing" apart from "can't be read"; with ec, an error while checking
    // counts as missing instead of throwing.
    if (!fs::exists(path, ec)) {
        why = "missing";
        return 1;
    }
    Bio bio(BIO_new_file(path.c_str(), "r"));
    if (!bio) {
        why = "can't be read";
        return 1;
    }
    // Only the PEM kind asked for is read, so a public-key file given as a private key yields null
    // here.
    key.reset(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr)
                        : PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr));
    return KeepUsable(isPrivate, key, why);
}

// Creates path for writing with mode, refusing an existing file. Returns null on failure.
FILE* CreateNew(const fs::path& path, mode_t mode)
{
    // O_EXCL makes the open fail when anything, a symlink included, already exists at path, so an
    // existing file is never truncated or followed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0)
        return nullptr;
    fchmod(fd, mode);   // whatever the umask
    FILE* file = fdopen(fd, "w");
    // When fdopen fails the descriptor is still ours and is closed so it does not leak; the newly
    // created empty file stays on disk.
    if (file == nullptr)
        close(fd);
    return file;
}

} // namespace

// The empty text tells callers that signing works in this build; verify.cpp checks the statement
// only when this is empty.
std::string SigningUnavailable()
{
    return std::string();
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
}

// The key is read into a local first, so a failed load leaves any earlier key in place; only on
// success is the old key freed and ownership of the new one taken.
int SigningKey::Load(const fs::path& path, std::string& why)
{
    Key loaded;
    if (ReadKey(path, true, loaded, why) != 0)
        return 1;
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
    key = loaded.release();
    return 0;
}

int SigningKey::Sign(const std::string& data, std::string& signature) const
{
    Context context(EVP_MD_CTX_new());
    size_t size = 0;
    // RSA keys sign with PKCS#1 v1.5 padding unless told otherwise.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key)) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return 1;
    // The first EVP_DigestSign call, with a null buffer, only reported the largest signature size;
    // this second call fills the buffer and may lower size.
    signature.assign(size, '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(&signature[0]), &size,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        return 1;
    // Trims to the length the second call reports; for a 3072-bit RSA key that is 384 bytes.
    signature.resize(size);
    return 0;
}

// Returns the SHA-256 text of the DER encoding of key's public half, empty on failure.
static std::string PublicKeyDigest(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer for the SubjectPublicKeyInfo encoding, which
    // is why it is released with OPENSSL_free whether or not the digest succeeds.
    int size = i2d_PUBKEY(key, &der);
    if (size <= 0)
        return std::string();
    unsigned char digest[32];
    unsigned int digestSize = 0;
    int ok = EVP_Digest(der, (size_t)size, digest, &digestSize, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    return ok == 1 ? HexText(digest, digestSize) : std::string();
}

// The fingerprint is 64 hexadecimal characters; KeyIdOf uses the first 16 of the same text as the
// key id.
std::string SigningKey::Fingerprint() const
{
    return PublicKeyDigest(static_cast<EVP_PKEY*>(key));
}

Sha256Stream::Sha256Stream()
{
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    context = digest;
    // failed is set once here when the context can't be made or started; Add and Finish then do
    // nothing useful.
    failed = digest == nullptr || EVP_DigestInit_ex(digest, EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

void Sha256Stream::Add(const void* data, size_t size)
{
    // Once an update fails, the flag stays set and later bytes are ignored, so Finish returns the
    // empty text rather than a digest of part of the data.
    if (!failed && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), data, size) != 1)
        failed = true;
}

std::string Sha256Stream::Finish()
{
    unsigned char digest[32];
    unsigned int size = 0;
    if (failed || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context), digest, &size) != 1)
        return std::string();
    // The context is finalized, so later Add calls are dropped and a second Finish returns the
    // empty text.
    failed = true;   // finished: no more bytes
    return HexText(digest, size);
}

int Sha256OfFile(const fs::path& path, std::string& hex, uint64_t* size)
{
    uint64_t hashed = 0;
    std::ifstream in(path, std::ios::binary);
    Context context(EVP_MD_CTX_new());
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return 1;
    char buffer[65536];
    // read returns false on the last, partial chunk, but gcount still counts its bytes, so they
    // are hashed too: a 100000-byte file is hashed as 65536 and then 34464 bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (EVP_DigestUpdate(context.get(), buffer, (size_t)in.gcount()) != 1)
            return 1;
        hashed += (uint64_t)in.gcount();
    }
    unsigned char digest[32];
    unsigned int length = 0;
    // At end of file the stream has eofbit and failbit set, which is normal; only badbit marks a
    // read error.
    if (in.bad() || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return 1;
    hex = HexText(digest, length);
    // size is optional and written only on success, with the number of bytes actually hashed.
    if (size)
        *size = hashed;
    return 0;
}

int GenerateKeyPair(const fs::path& dir, std::string& why)
{
    fs::path privatePath = dir / "release-key.pem", publicPath = dir / "release-key.pub.pem";
    std::error_code ec;
    for (const fs::path& path : {privatePath, publicPath})
        if (fs::exists(fs::symlink_status(path, ec))) {
            why = "key file \"" + path.u8string() + "\" exists already; refused, nothing was written";
            return kKeyFileExists;
        }
    // 3072 bits is above the 2048-bit floor that IsUsableRsa applies when the key is loaded again.
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", (size_t)3072));
    if (!key) {
        why = "no RSA key could be made";
        return kKeygenFailed;
    }
    // An error here is not reported directly; it shows up as CreateNew failing and the "can't be
    // written" result.
    fs::create_directories(dir, ec);
    bool written = false;
    {
        File privateFile(CreateNew(privatePath, 0600));
        File publicFile(privateFile ? CreateNew(publicPath, 0644) : nullptr);
        // The chain stops at the first failure; the fflush calls push buffered PEM text to the
        // files so that a write error is seen here and not lost at close.
        written = publicFile &&
                  PEM_write_PrivateKey(privateFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                  PEM_write_PUBKEY(publicFile.get(), key.get()) == 1 &&
                  fflush(privateFile.get()) == 0 && fflush(publicFile.get()) == 0;
        if (!privateFile)
            privatePath.clear();   // not ours to remove
    }
    if (!written) {
        if (!privatePath.empty()) {
            fs::remove(privatePath, ec);
            fs::remove(publicPath, ec);
        }
        why = "the key files in \"" + dir.u8string() + "\" can't be written";
        return kKeygenFailed;
    }
    return kKeysWritten;
}

// Checks signature over data with key. Returns a SignatureResult:
// kSignatureVerifies, kSignatureWrong, kKeyUnusable when the key can't be used.
static int VerifyWith(EVP_PKEY* key, const std::string& data, const std::string& signature)
{
    Context context(EVP_MD_CTX_new());
    // A key that can't verify SHA-256 signatures fails here and is reported as unusable, not as a
    // wrong signature.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
        return kKeyUnusable;
    int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // EVP_DigestVerify gives 1 for a valid signature, 0 for a bad one and a negative value on
    // error; everything but 1 counts as wrong.
    return result == 1 ? kSignatureVerifies : kSignatureWrong;
}

bool SigningKey::Verifies(const std::string& data, const std::string& signature) const
{
    // A SigningKey that never loaded a key verifies nothing and does not reach OpenSSL.
    return key != nullptr && VerifyWith(static_cast<EVP_PKEY*>(key), data, signature) == kSignatureVerifies;
}

int CheckSignature(const fs::path& path, const std::string& data, const std::string& signature, std::string& why)
{
    Key key;
    if (ReadKey(path, false, key, why) != 0)
        return kKeyUnusable;
    int result = VerifyWith(key.get(), data, signature);
    // A key that reads well but can't start verification replaces ReadKey's reason; reading
    // failures keep the reason ReadKey gave.
    if (result == kKeyUnusable)
        why = "can't be used";
    return result;
}

// Writes the key id of key to id. Returns 0, or 1 when it can't be had (why).
static int KeyIdOf(EVP_PKEY* key, std::string& id, std::string& why)
{
    // substr of the empty failure text stays empty, which signals failure; otherwise the id is the
    // first 8 digest bytes as 16 hexadecimal characters.
    id = PublicKeyDigest(key).substr(0, 16);
    if (id.empty())
        why = "can't be used";
    return id.empty() ? 1 : 0;
}

int CheckPemSignature(const std::string& pem, const std::string& data, const std::string& signature)
{
    Key key;
    std::string why;
    // The reason is discarded here, so every reading failure gives just kKeyUnusable.
    return ReadPublicText(pem, key, why) != 0 ? kKeyUnusable : VerifyWith(key.get(), data, signature);
}

int PublicKeyId(const fs::path& path, std::string& id, std::string& why)
{
    Key key;
    return ReadKey(path, false, key, why) != 0 ? 1 : KeyIdOf(key.get(), id, why);
}

int PemKeyId(const std::string& pem, std::string& id, std::string& why)
{
    Key key;
    return ReadPublicText(pem, key, why) != 0 ? 1 : KeyIdOf(key.get(), id, why);
}
