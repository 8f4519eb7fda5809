// The Windows build of korvan-publish has no signing: it refuses --sign,
// keygen and --key (SigningUnavailable says so) and never reaches the rest.
#include "publish/sign.h"

std::string SigningUnavailable()
{
    return "signing needs the Linux build of korvan-publish (OpenSSL); this Windows build has none";
}

SigningKey::~SigningKey() = default;

int SigningKey::Load(const std::filesystem::path&, std::string& why)
{
    why = SigningUnavailable();
    return 1;
}

int SigningKey::Sign(const std::string&, std::string&) const
{
    return 1;
}

bool SigningKey::Verifies(const std::string&, const std::string&) const
{
    return false;
}

std::string SigningKey::Fingerprint() const
{
    return std::string();
}

// No SHA-256 without OpenSSL: Finish gives the empty text.
Sha256Stream::Sha256Stream() = default;
Sha256Stream::~Sha256Stream() = default;
void Sha256Stream::Add(const void*, size_t) {}
std::string Sha256Stream::Finish()
{
    return std::string();
}

int Sha256OfFile(const std::filesystem::path&, std::string&, uint64_t*)
{
    return 1;
}

int GenerateKeyPair(const std::filesystem::path&, std::string& why)
{
    why = SigningUnavailable();
    return kKeygenFailed;
}

int CheckSignature(const std::filesystem::path&, const std::string&, const std::string&, std::string& why)
{
    why = SigningUnavailable();
    return kKeyUnusable;
}

int PublicKeyId(const std::filesystem::path&, std::string&, std::string& why)
{
    why = SigningUnavailable();
    return 1;
}

int PemKeyId(const std::string&, std::string&, std::string& why)
{
    why = SigningUnavailable();
    return 1;
}

int CheckPemSignature(const std::string&, const std::string&, const std::string&)
{
    return kKeyUnusable;
}
