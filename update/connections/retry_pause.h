// How long a file whose download failed waits before the next attempt, when
// files download side by side.
#pragma once
#include <stdint.h>
#include <string>

// The longest wait a server's Retry-After gets.
const uint32_t MaxRetryAfterSeconds = 600;

// Returns the pause in milliseconds: the seconds of retryAfter (a busy
// answer's Retry-After, digits alone between blanks), at least 1 and at most
// MaxRetryAfterSeconds; otherwise 10 s plus random % 5001 ms, so that a crowd
// of launchers does not come back in step.
uint32_t RetryPauseMs(const std::string& retryAfter, uint32_t random);
