// Releases signed by more than one key, for moving to a new key: the first
// key's signature is SHA256SUMS.sig, which launchers of any age read, and
// every key's is also SHA256SUMS.<key id>.sig, which a launcher takes first.
#pragma once
#include <stddef.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "publish/sign.h"

// The most keys one publish signs with.
const size_t kMaxSigningKeys = 4;

// Returns the name of the signature file of the key with id.
std::string KeySignatureName(const std::string& id);

// The private keys a publish signs with, in the order given.
class SigningKeys {
public:
    // Loads the private key at path after the others. Returns 0, or 1 when it
    // can't be loaded or is one of the others again (why says which).
    int Add(const std::filesystem::path& path, std::string& why);

    bool Loaded() const { return !keys.empty(); }
    size_t Count() const { return keys.size(); }
    const SigningKey& operator[](size_t i) const { return *keys[i]; }

private:
    std::vector<std::unique_ptr<SigningKey>> keys;
};

// Returns true when the statement text of the release in folder verifies with
// key: its own signature file or else SHA256SUMS.sig.
bool SignedBy(const std::filesystem::path& folder, const std::string& text, const SigningKey& key);

// Returns true when the release in folder carries exactly what a publish with
// keys writes: SHA256SUMS.sig of the first key and every key's own file, each
// verifying over text.
bool SignedByAll(const std::filesystem::path& folder, const std::string& text, const SigningKeys& keys);

// Checks the signatures over text of the release in folder with the public
// keys at publicKeys: each key's own file or else SHA256SUMS.sig; and that
// SHA256SUMS.sig verifies with one of them, since launchers without key ids
// read only it. Returns true when all hold;
// problems (label first) say what doesn't.
bool CheckKeySignatures(const std::filesystem::path& folder, const std::string& label, const std::string& text,
                        const std::vector<std::filesystem::path>& publicKeys, std::vector<std::string>& problems);

// Returns true when text, the statement of the release in folder, verifies
// as a launcher of the PEM public key pem checks it: through the key's own
// signature file or, when the release has none, SHA256SUMS.sig.
bool VerifiesForLauncherOf(const std::filesystem::path& folder, const std::string& text, const std::string& pem);

// Returns true when text verifies with one of the public keys at publicKeys,
// through a key's own file or SHA256SUMS.sig.
bool SignedByAny(const std::filesystem::path& folder, const std::string& text,
                 const std::vector<std::filesystem::path>& publicKeys);
