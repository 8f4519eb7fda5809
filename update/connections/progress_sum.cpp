/*
 * Sums the bytes of all downloads in flight for one bar: Begin hands out keys, Update and End
 * change or drop an entry, and Bar scales the sums to fit.
 */
#include "update/connections/progress_sum.h"

int ProgressSum::Begin()
{
    downloads[next] = Bytes{0, 0};
    // Keys only grow, so an ended download's key is never handed out again.
    return next++;
}

void ProgressSum::Update(int key, uint64_t held, uint64_t total)
{
    auto found = downloads.find(key);
    if (found != downloads.end())
        found->second = Bytes{held, total};
}

void ProgressSum::End(int key)
{
    downloads.erase(key);
}

BarState ProgressSum::Bar() const
{
    uint64_t held = 0, total = 0;
    for (const auto& download : downloads) {
        held += download.second.held;
        // The larger of the two, so a length of 0 counts as held, e.g. 500 held of 0 adds 500.
        total += download.second.total > download.second.held ? download.second.total : download.second.held;
    }
    // Halved together until the range fits: the bar keeps its proportion.
    while (total > 0x7FFFFFFF) {
        total >>= 1;
        held >>= 1;
    }
    return BarState{static_cast<int32_t>(total), static_cast<int32_t>(held)};
}
