// Releases signed by more than one key: writing names, reading signatures back.
#include "publish/key_signatures.h"

#include <system_error>

#include "publish/list.h"
#include "publish/report.h"

namespace fs = std::filesystem;

// The id goes in unchanged, so the name is exactly the id placed between "SHA256SUMS." and ".sig";
// an id holding path characters is not filtered here.
std::string KeySignatureName(const std::string& id)
{
    return "SHA256SUMS." + id + ".sig";
}

int SigningKeys::Add(const fs::path& path, std::string& why)
{
    std::unique_ptr<SigningKey> key(new SigningKey);
    // The key is loaded before the duplicate check because fingerprints are compared. On any
    // refusal the unique_ptr frees it and keys stays as it was, so keys[0] is always the first key
    // that loaded.
    if (key->Load(path, why) != 0)
        return 1;
    for (const auto& other : keys)
        if (other->Fingerprint() == key->Fingerprint()) {
            // Duplicates are found by fingerprint, so the same key reached through two different
            // paths is refused too.
            why = "the same key as an earlier --sign";
            return 1;
        }
    keys.push_back(std::move(key));
    return 0;
}

// Returns true when the file name in folder holds a signature over text that
// key (private, or the public key file) verifies.
static bool FileVerifies(const fs::path& folder, const std::string& name, const std::string& text,
                         const SigningKey* key, const fs::path& publicKey = fs::path())
{
    std::string signature, why;
    if (ReadWholeFile(folder / name, signature) != kReadDone)
        return false;
    // A non-null key is checked with its own Verifies; otherwise the public key file is used. A
    // signature file that is missing or unreadable counts as not verifying.
    return key ? key->Verifies(text, signature) : CheckSignature(publicKey, text, signature, why) == kSignatureVerifies;
}

bool SignedBy(const fs::path& folder, const std::string& text, const SigningKey& key)
{
    // The key's own file is tried first, then the shared file; either one verifying is enough.
    return FileVerifies(folder, KeySignatureName(key.KeyId()), text, &key) ||
           FileVerifies(folder, "SHA256SUMS.sig", text, &key);
}

bool SignedByAll(const fs::path& folder, const std::string& text, const SigningKeys& keys)
{
    // The shared file must verify with the first key, and an empty key set never counts as signed
    // by all.
    if (!keys.Loaded() || !FileVerifies(folder, "SHA256SUMS.sig", text, &keys[0]))
        return false;
    for (size_t i = 0; i < keys.Count(); i++)
        if (!FileVerifies(folder, KeySignatureName(keys[i].KeyId()), text, &keys[i]))
            return false;
    return true;
}

bool CheckKeySignatures(const fs::path& folder, const std::string& label, const std::string& text,
                        const std::vector<fs::path>& publicKeys, std::vector<std::string>& problems)
{
    bool all = true, firstVerifies = false;
    for (const fs::path& key : publicKeys) {
        std::string id, why;
        if (PublicKeyId(key, id, why) != 0) {
            problems.push_back("key " + Quoted(key.u8string()) + ": " + why);
            all = false;
            continue;
        }
        std::error_code ec;
        // The shared file is used only when the key's own file does not exist; an own file that
        // exists but fails is reported, not replaced by the shared one.
        std::string name = fs::exists(folder / KeySignatureName(id), ec) ? KeySignatureName(id) : "SHA256SUMS.sig";
        bool verifies = FileVerifies(folder, name, text, nullptr, key);
        if (!verifies)
            problems.push_back(label + name + ": the signature does not verify with key " + Quoted(key.u8string()));
        all = all && verifies;
        // This is checked for every usable key whatever its own file holds, so the release passes
        // only if at least one given key verifies the shared file.
        firstVerifies = firstVerifies || FileVerifies(folder, "SHA256SUMS.sig", text, nullptr, key);
    }
    // Launchers without key ids read only this file: a key given must verify it.
    if (!publicKeys.empty() && !firstVerifies) {
        // With no public keys given, nothing is checked and the function returns true.
        problems.push_back(label + "SHA256SUMS.sig: does not verify with any key given (launchers without key ids "
                                   "read only it; give the release's first key too)");
        all = false;
    }
    return all;
}

bool VerifiesForLauncherOf(const fs::path& folder, const std::string& text, const std::string& pem)
{
    std::string id, why, signature;
    std::error_code ec;
    if (PemKeyId(pem, id, why) != 0)
        return false;
    // This picks the file the same way CheckKeySignatures does; a pem whose key id can't be
    // derived returns false.
    std::string name = fs::exists(folder / KeySignatureName(id), ec) ? KeySignatureName(id) : "SHA256SUMS.sig";
    return ReadWholeFile(folder / name, signature) == kReadDone &&
           CheckPemSignature(pem, text, signature) == kSignatureVerifies;
}

bool SignedByAny(const fs::path& folder, const std::string& text, const std::vector<fs::path>& publicKeys)
{
    for (const fs::path& key : publicKeys) {
        std::string id, why;
        // A key whose id can't be read is skipped silently, unlike in CheckKeySignatures.
        if (PublicKeyId(key, id, why) == 0 && (FileVerifies(folder, KeySignatureName(id), text, nullptr, key) ||
                                               FileVerifies(folder, "SHA256SUMS.sig", text, nullptr, key)))
            return true;
    }
    return false;
}
