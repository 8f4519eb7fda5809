// The plain launcher's digest source.
#pragma once
#include <string>
#include "update/digest_source.h"
#include "update/file_md5.h"

// Every file read in full, every time.
class FullDigests : public DigestSource {
public:
    std::string LocalMd5(const std::string& name) override { return FileMd5(name.c_str()); }
};
