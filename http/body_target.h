// Where HttpConnection::ReceiveBody puts a body, and the rules it counts it by.
#pragma once
#include <windows.h>
#include <stdint.h>

class BodySink;

// What a body whose byte count differs from its Content-Length ends in.
enum BodyCheck {
    BodyMayBeShort,   // what arrived before the server closed is the body
    BodyNotShort,     // fewer bytes are RPC_E_INVALID_DATA, more are kept
    BodyExact,        // fewer or more bytes are RPC_E_INVALID_DATA
};

class BodyTarget {
public:
    BodyTarget(int blockBytes, BodyCheck check, uint32_t held, uint32_t counted, uint64_t mostBytes)
        : blockBytes(blockBytes), check(check), mostBytes(mostBytes), held(held), counted(counted)
    {
    }
    virtual ~BodyTarget() = default;

    // Takes the next size bytes. Returns 0, or the code that ends the download.
    virtual HRESULT Store(const char* data, int size) = 0;
    // Forgets every byte held, held and counted going to 0: a body past
    // mostBytes is not the one expected, and nothing of it stays. Returns 0,
    // or the code of the failure.
    virtual HRESULT Drop() = 0;

    const int blockBytes;   // the most one receive asks for
    const BodyCheck check;
    // The most bytes the target may hold: no byte past it is stored.
    const uint64_t mostBytes;
    uint32_t held;          // bytes the target holds: the progress reported
    uint32_t counted;       // bytes held that count against Content-Length
};

// An open file that takes the body at its write position, a short write being
// a failure; sink (may be null) sees every byte written and bounds the file by
// its MostBytes. stored, the body bytes the file held before, counts in the
// progress but not against Content-Length.
class FileBody : public BodyTarget {
public:
    FileBody(HANDLE file, BodySink* sink, uint32_t stored);
    // Returns 0, or the Win32 code of the failed write.
    HRESULT Store(const char* data, int size) override;
    // Empties the file and restarts the sink. Returns 0, or the Win32 code of the failure.
    HRESULT Drop() override;

private:
    HANDLE file;   // owned by the caller
    BodySink* sink;
};

// Cuts file after its first size bytes and puts the write position there.
// Returns 0, or the Win32 code of the failure.
HRESULT CutAfter(HANDLE file, uint32_t size);
