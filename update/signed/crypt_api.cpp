/*
 * Wraps CryptoAPI for signed releases: a CryptProvider opens a verify-only PROV_RSA_AES context on
 * which Sha256 and RsaPublicKey are built. Failures show as a handle that is not open or an empty
 * string rather than as an error. Sha256 keeps a failed flag, so that once a step fails, later
 * Update calls do nothing and HexDigest returns "". RsaPublicKey decodes PEM to DER, imports it
 * and takes its id from the DER's hash; Verifies hashes the data and checks the byte-reversed
 * signature. FileSha256 streams a file through Sha256 in 64 KiB reads.
 */
#include "update/signed/crypt_api.h"
#include <windows.h>
#include <wincrypt.h>
#include <vector>

// Windows XP SP3 has SHA-256 in PROV_RSA_AES; the headers declare it for Vista on.
#ifndef CALG_SHA_256
#define CALG_SHA_256 0x0000800c
#endif

CryptProvider::CryptProvider()
{
    HCRYPTPROV acquired = 0;
    if (CryptAcquireContextA(&acquired, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        context.Reset(acquired);
}

Sha256::Sha256(const CryptProvider& provider)
{
    HCRYPTHASH created = 0;
    if (provider.context.IsOpen() && CryptCreateHash(provider.context.handle, CALG_SHA_256, 0, 0, &created))
        state.Reset(created);
    // With no hash object, Update and HexDigest never use the handle.
    failed = !state.IsOpen();
}

bool Sha256::Update(const void* data, size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // CryptHashData takes 32-bit lengths.
    while (!failed && size > 0) {
        // For example, 3 GiB (0xC0000000 bytes) goes in as three parts of 0x40000000.
        DWORD part = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        failed = !CryptHashData(state.handle, bytes, part, 0);
        bytes += part;
        size -= part;
    }
    return !failed;
}

std::string Sha256::HexDigest()
{
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (failed || !CryptGetHashParam(state.handle, HP_HASHVAL, digest, &size, 0) || size != sizeof digest)
        return "";
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high nibble first: 0xA5 gives "a5".
    for (BYTE b : digest) {
        text += Digits[b >> 4];
        text += Digits[b & 15];
    }
    return text;
}

RsaPublicKey::RsaPublicKey(const CryptProvider& provider, const std::string& pem)
{
    // Text over 64 KiB is refused, which keeps its length well inside the DWORD casts below.
    if (!provider.context.IsOpen() || pem.size() > 0xFFFFu)
        return;
    DWORD derSize = 0;
    // With no buffer, this first call only asks for the DER size.
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              NULL, &derSize, NULL, NULL))
        return;
    std::vector<BYTE> der(derSize);
    if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              der.data(), &derSize, NULL, NULL))
        return;
    CERT_PUBLIC_KEY_INFO* info = NULL;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), derSize,
                             CRYPT_DECODE_ALLOC_FLAG, NULL, &info, &infoSize))
        return;
    // The block decoded with CRYPT_DECODE_ALLOC_FLAG is allocated by the system and held by
    // decoded until the constructor returns.
    LocalMemory decoded(info);
    HCRYPTKEY imported = 0;
    if (CryptImportPublicKeyInfo(provider.context.handle, X509_ASN_ENCODING, info, &imported))
        key.Reset(imported);
    Sha256 hash(provider);
    // id stays empty unless the key was imported and its DER hashed; ReleaseStatement reads an
    // empty id as a key with no signature file of its own.
    if (key.IsOpen() && hash.Update(der.data(), derSize))
        id = hash.HexDigest().substr(0, 16);
}

bool RsaPublicKey::Verifies(const CryptProvider& provider, const std::string& data,
                            const std::string& signature) const
{
    // An empty signature or one over 4096 bytes (a 32768-bit key) is refused without hashing.
    if (!key.IsOpen() || signature.empty() || signature.size() > 4096)
        return false;
    Sha256 hash(provider);
    if (!hash.Update(data.data(), data.size()))
        return false;
    // CryptoAPI reads the signature little-endian.
    std::vector<BYTE> reversed(signature.rbegin(), signature.rend());
    return CryptVerifySignatureA(hash.state.handle, reversed.data(), static_cast<DWORD>(reversed.size()),
                                 key.handle, NULL, 0) != FALSE;
}

std::string FileSha256(const CryptProvider& provider, const char* path)
{
    FileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    if (!file.IsOpen())
        return "";
    Sha256 hash(provider);
    std::vector<char> buffer(65536);
    DWORD got = 0;
    bool ok = true;
    // The loop ends at the end of the file (a read of 0 bytes), on a failed read, or on a failed
    // hash step; only the first gives a digest.
    while (ok && (ok = ReadFile(file.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL) != FALSE) &&
           got > 0)
        ok = hash.Update(buffer.data(), got);
    return ok ? hash.HexDigest() : "";
}
