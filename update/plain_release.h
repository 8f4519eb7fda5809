// The plain launcher's release check: the server's list, the system's libraries.
#pragma once
#include <string>
#include "update/release_check.h"

// Any list the server gives, every library that loads.
class PlainRelease : public ReleaseCheck {
public:
    int FetchList(const std::string& baseUrl, std::string* list) override;
    bool TakesLibraryAsCurrent(const std::string& name) const override;
    // Any list the server gives: unsigned releases carry no number.
    std::unique_ptr<ReleaseCheck> NextRelease() const override;
};

// Returns true when name is a .dll that stays below the working directory: the
// only names that may count as current without being compared.
bool IsLibraryName(const std::string& name);
