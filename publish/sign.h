// Release signatures: SHA-256 sums, RSA keys and PKCS#1 v1.5 signatures.
// The Linux build uses OpenSSL (sign_openssl.cpp); the Windows build has none
// and says so (stubs/sign.cpp).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <filesystem>
#include <string>

// Returns an empty text when this build can sign and check signatures,
// otherwise why it can't.
std::string SigningUnavailable();

// An RSA private key read from a PEM file.
class SigningKey {
public:
    SigningKey() = default;
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Reads the private key at path. Returns 0, or 1 when it is missing,
    // unreadable, not a private key or not RSA (why says which).
    int Load(const std::filesystem::path& path, std::string& why);

    // Signs data with RSA PKCS#1 v1.5 over its SHA-256 into signature (raw bytes,
    // as "openssl dgst -sha256 -sign" writes them). Returns 0, or 1 on failure.
    int Sign(const std::string& data, std::string& signature) const;

    // Returns true when signature is this key's signature over data, as Sign
    // makes it: the check of its public half.
    bool Verifies(const std::string& data, const std::string& signature) const;

    // Returns the SHA-256 text of the public key's DER encoding: which key signs.
    std::string Fingerprint() const;

    // Returns the key id: the first 16 digits of Fingerprint, which names the
    // key's own signature file of a release.
    std::string KeyId() const { return Fingerprint().substr(0, 16); }

    bool Loaded() const { return key != nullptr; }

private:
    void* key = nullptr;   // EVP_PKEY
};

// A SHA-256 over bytes given piece by piece.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void Add(const void* data, size_t size);

    // Returns the 64 lower-case hexadecimal digits of the SHA-256 of the bytes
    // added, or an empty text when it can't be computed.
    std::string Finish();

private:
    void* context = nullptr;   // EVP_MD_CTX
    bool failed = false;
};

// Writes the 64 lower-case hexadecimal digits of the SHA-256 of the file at path
// to hex, and (size not null) the count of bytes hashed to *size. Returns 0, or
// 1 when it can't be read.
int Sha256OfFile(const std::filesystem::path& path, std::string& hex, uint64_t* size = nullptr);

// Results of GenerateKeyPair.
enum KeygenResult {
    kKeysWritten = 0,
    kKeyFileExists = 1,
    kKeygenFailed = 2,
};

// Writes a new RSA 3072 key pair: dir/release-key.pem (private, owner only) and
// dir/release-key.pub.pem (SubjectPublicKeyInfo). Returns a KeygenResult:
// kKeysWritten, kKeyFileExists when a key file already exists (why),
// kKeygenFailed when the keys can't be made or written (why).
int GenerateKeyPair(const std::filesystem::path& dir, std::string& why);

// Results of CheckSignature.
enum SignatureResult {
    kSignatureVerifies = 0,
    kSignatureWrong = 1,
    kKeyUnusable = 2,
};

// Checks signature over data with the PEM public key at path. Returns a
// SignatureResult: kSignatureVerifies, kSignatureWrong when it doesn't verify,
// kKeyUnusable when the key is unusable (why).
int CheckSignature(const std::filesystem::path& path, const std::string& data, const std::string& signature,
                   std::string& why);

// Writes the key id of the PEM public key at path (as SigningKey::KeyId) to id.
// Returns 0, or 1 when the key is unusable (why).
int PublicKeyId(const std::filesystem::path& path, std::string& id, std::string& why);

// The same for the PEM public key text pem.
int PemKeyId(const std::string& pem, std::string& id, std::string& why);

// Checks signature over data with the PEM public key text pem. Returns a
// SignatureResult, as CheckSignature.
int CheckPemSignature(const std::string& pem, const std::string& data, const std::string& signature);
