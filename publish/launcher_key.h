// The launcher a signed release lists. A self-updating launcher hands over to
// the listed launcher.exe only when that one's RELEASEKEY resource verifies
// the release (older launchers hand over regardless, and are stranded): the
// publisher refuses, and verify reports, a listed launcher that would not.
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

// The largest launcher program verify unpacks to read its resources.
const uint64_t kLauncherLimit = 64ull << 20;

// Returns true when name (code page 932, '/' between folders) is the
// launcher's program: "launcher.exe" at the top of the game, in any letter case.
bool IsListedLauncher(const std::string& name);

// Returns what a launcher program carries, for messages: "carries release key
// <id>" (or keys, "an unusable key" for one that is no RSA public key),
// "carries no release key", or "is no program whose resources can be read"
// when read, a PeResourceResult, says so.
std::string CarriedKeys(int read, const std::vector<std::string>& pems);
