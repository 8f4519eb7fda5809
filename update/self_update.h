// How a build treats the launcher's own program when the list names it. The
// plain launcher treats it as a file like any other.
#pragma once
#include <string>
#include "rules/key_value_list.h"

class SelfUpdate {
public:
    virtual ~SelfUpdate() = default;

    // Returns the listed name of the running launcher's program when it lies
    // in the working folder, kept because a config.ini lay beside it; empty
    // otherwise.
    virtual std::string OwnName(const Manifest& list) { return std::string(); }

    // Returns true when this start may still replace the launcher: once for
    // each start by the player.
    virtual bool MaySwap() const { return false; }

    // Puts the verified new program at verified in place of the running one.
    // Returns 0 when it is in place and its start, once the window is gone,
    // is asked for; 1 when the running program stays where it was.
    virtual int Swap(const char* verified) { return 1; }
};
