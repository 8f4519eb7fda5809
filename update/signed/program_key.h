// The release key a launcher program carries as its RELEASEKEY resource: the
// running launcher's own, and that of a new program held open.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Returns the PEM text of the running launcher's RELEASEKEY resource; empty
// when it has none.
std::string OwnReleaseKey();

// Reads the RELEASEKEY resources of the program held open in file, through
// that very handle, into *keys. Returns 0, or 1 when it is no PE file that
// can be read within the bounds of ReadNamedRcdata.
int ProgramReleaseKeys(HANDLE file, std::vector<std::string>* keys);
