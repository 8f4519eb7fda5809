// The plain launcher's archive download: each archive into a temporary file.
#pragma once
#include "update/archive_download.h"

// A new "mj" temporary file for each archive, created again (emptied) by
// every attempt's connection and held open from there to the unpack.
class WholeDownload : public ArchiveDownload {
public:
    std::unique_ptr<ArchiveFile> Open(const std::string& name, const std::string& expectedMd5,
                                      BodySink* sink, const char* quietFolder = nullptr) override;
};
