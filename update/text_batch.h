// Texts of a release that a build fetches side by side when it needs them
// together; a launcher without one fetches them one after another.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

class TextBatch {
public:
    virtual ~TextBatch() = default;
    // Downloads each of urls whole (DownloadWholeToString), all at once:
    // (*texts)[i] receives the body of urls[i] and (*results)[i] its result.
    virtual void Fetch(const std::vector<std::string>& urls, std::vector<std::string>* texts,
                       std::vector<HRESULT>* results) = 0;
};
