// The plain launcher's archive download: each archive into a temporary file.
#pragma once
#include "update/archive_download.h"

// A new "mj" temporary file for each archive, opened at the first attempt that
// can open it and emptied at every attempt.
class WholeDownload : public ArchiveDownload {
public:
    std::unique_ptr<ArchiveFile> Open(const std::string& name, const std::string& expectedMd5,
                                      BodySink* sink) override;
};
