// MD5 text of a local file's contents, and what the system says of the file.
#pragma once
#include <windows.h>
#include <string>
#include "update/file_identity.h"

// Returns the 32-digit lower-case MD5 text of the file at path; 32 zeros when it
// can't be opened, the digest of the bytes read so far after a read error.
std::string FileMd5(const char* path);

// Returns the MD5 text of the open file's bytes from its file pointer to its
// end, read blockBytes at a time; after a read error, the digest of the bytes
// read so far.
std::string HandleMd5(HANDLE file, DWORD blockBytes = 1024);

// Returns 0 with what the system says of the open file in *identity, 1 when it
// can't tell.
int IdentityOf(HANDLE file, FileIdentity* identity);
