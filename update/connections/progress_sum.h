// The file bar while several downloads run at once: the bytes of every
// download in flight against the sum of their lengths.
#pragma once
#include <stdint.h>
#include <map>

// What the bar shows, scaled so that both fit a bar's signed 32-bit range.
struct BarState {
    int32_t range;
    int32_t position;
};

class ProgressSum {
public:
    // A download begins. Returns its key.
    int Begin();
    // Download key holds held bytes of total (0: its length is unknown).
    void Update(int key, uint64_t held, uint64_t total);
    // Download key is over, however it ended: it leaves the sum.
    void End(int key);
    // Returns true when no download is in flight.
    bool Idle() const { return downloads.empty(); }
    // Returns the bar's range and position. A download of unknown length
    // counts what it holds as its length, so the position never passes the range.
    BarState Bar() const;

private:
    struct Bytes {
        uint64_t held;
        uint64_t total;
    };
    std::map<int, Bytes> downloads;
    int next = 0;
};
