#include "update/connections/retry_pause.h"

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

uint32_t RetryPauseMs(const std::string& retryAfter, uint32_t random)
{
    size_t begin = 0, end = retryAfter.size();
    while (begin < end && IsBlank(retryAfter[begin]))
        ++begin;
    while (end > begin && IsBlank(retryAfter[end - 1]))
        --end;
    uint32_t seconds = 0;
    for (size_t i = begin; i < end; ++i) {
        if (retryAfter[i] < '0' || retryAfter[i] > '9')
            return 10000 + random % 5001;   // an HTTP date, or nothing usable
        if (seconds < MaxRetryAfterSeconds)
            seconds = seconds * 10 + static_cast<uint32_t>(retryAfter[i] - '0');
    }
    if (begin == end)
        return 10000 + random % 5001;
    if (seconds > MaxRetryAfterSeconds)
        seconds = MaxRetryAfterSeconds;
    // Never at once: a server that keeps answering 0 would get a request per round trip.
    return (seconds == 0 ? 1 : seconds) * 1000;
}
