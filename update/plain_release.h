// The plain launcher's release check: the server's list, the system's libraries.
#pragma once
#include <string>
#include "update/release_check.h"

// Any list the server gives, every library that loads.
class PlainRelease : public ReleaseCheck {
public:
    int FetchList(const std::string& baseUrl, std::string* list) override;
    bool TakesLibraryAsCurrent(const std::string& name) const override;
};

// Returns true for a .dll that the system loads (from any place on its search
// path), with the full path of the module that loaded in *loadedFrom (may be null).
// Names leaving the working directory are never loaded.
bool LoadsAsLibrary(const std::string& name, std::string* loadedFrom);
