// One HTTP/1.0 GET transaction on a fresh Winsock 1.1 connection.
#pragma once
#include <windows.h>
#include <stdint.h>
#include <string>
#include "http/response_head.h"

// One GET transaction on a fresh connection stored in socketSlot. Returns 0 with
// the socket positioned at the first body byte, E_INVALIDARG for a URL without
// "://", RPC_E_INVALID_HEADER for a head cut short, over 4,095 bytes or with a
// control byte in its Location, or a Winsock code. The outputs are written only on success; url may alias location.
HRESULT HttpRequest(const char* url, SOCKET& socketSlot, int32_t& statusCode,
                    uint32_t& contentLength, std::string& location);

// The same transaction asking for the body from byte rangeStart on
// ("Range: bytes=<rangeStart>-") when it is above 0; the parsed head lands in
// head. Returns the same codes, and E_ABORT when a download control stopped
// it; head is written only on success.
HRESULT HttpRequest(const char* url, SOCKET& socketSlot, uint32_t rangeStart, ResponseHead& head);
