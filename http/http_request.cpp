/*
 * Runs one GET transaction. It closes any socket already in the slot, parses the URL, opens a TCP
 * socket with send and receive timeouts, resolves the host and connects, through the download
 * control when there is one. It then sends the request text and reads the response head one byte
 * at a time before parsing it. The four-output overload is this transaction with no range, copying
 * three fields of the parsed head. Once created, the socket stays in the caller's slot on every
 * return, and the next call through the same slot closes it.
 */
#include "http/http_request.h"
#include <windows.h>
#include "http/download_control.h"
#include "http/request_text.h"
#include "http/response_head.h"
#include "http/url.h"
#include "log/log_printf.h"
#include "server_config.h"

namespace {

// Returns " OS<platform>/<major>.<minor>.<build>;" for the running system.
std::string OsToken()
{
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    char token[64];
    wsprintfA(token, " OS%d/%d.%d.%d;", static_cast<int>(version.dwPlatformId),
              static_cast<int>(version.dwMajorVersion), static_cast<int>(version.dwMinorVersion),
              static_cast<int>(version.dwBuildNumber));
    return token;
}

// Looks the host up: by name when it starts with a letter, else as a dotted address.
hostent* LookUpHost(const std::string& host)
{
    // An empty host yields '\0', which is not a letter, so it takes the dotted-address path.
    char first = host.empty() ? '\0' : host[0];
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))
        return gethostbyname(host.c_str());
    unsigned long address = inet_addr(host.c_str());
    // 4 is the byte length of the IPv4 address that inet_addr returns.
    return gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
}

}  // namespace

HRESULT HttpRequest(const char* url, SOCKET& socketSlot, int32_t& statusCode, uint32_t& contentLength,
                    std::string& location)
{
    ResponseHead head;
    // A rangeStart of 0 sends no Range header.
    HRESULT result = HttpRequest(url, socketSlot, 0, head);
    if (result == 0) {
        statusCode = head.statusCode;
        contentLength = head.contentLength;
        location = head.location;
    }
    return result;
}

HRESULT HttpRequest(const char* url, SOCKET& socketSlot, uint32_t rangeStart, ResponseHead& head)
{
    // Closing the previous connection first means one slot can be reused for call after call, such
    // as for each redirect, without keeping the old socket open.
    if (socketSlot != INVALID_SOCKET) {
        closesocket(socketSlot);
        socketSlot = INVALID_SOCKET;
    }
    UrlParts parts;
    if (ParseUrl(url, parts) != 0)
        return E_INVALIDARG;

    socketSlot = socket(AF_INET, SOCK_STREAM, 0);
    DownloadControl* control = GetDownloadControl();
    if (control)
        control->Prepare(socketSlot);
    // Winsock reads these options as milliseconds, so a send or receive that waits 10 seconds
    // fails with a Winsock code.
    int timeout = 10000;
    setsockopt(socketSlot, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(socketSlot, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);

    hostent* entry = LookUpHost(parts.host);
    if (entry == NULL)
        return WSAGetLastError();
    sockaddr_in address;
    ZeroMemory(&address, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(parts.port);
    // Copies at most the 4 bytes of sin_addr; a negative h_length copies nothing.
    size_t length = entry->h_length > 0 ? static_cast<size_t>(entry->h_length) : 0;
    if (length > sizeof address.sin_addr)
        length = sizeof address.sin_addr;
    if (entry->h_addr_list[0] != NULL)
        memcpy(&address.sin_addr, entry->h_addr_list[0], length);
    int code = 0;
    if (control)
        code = control->Connect(socketSlot, reinterpret_cast<sockaddr*>(&address), sizeof address);
    else if (connect(socketSlot, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
        code = WSAGetLastError();
    // A connect stopped by the download control returns E_ABORT without a log line.
    if (code == E_ABORT)
        return code;
    if (code != 0) {
        LogPrintf("connect error=%d\r\n", code);
        return code;
    }

    std::string buffer = RequestText(parts.path, parts.host, OsToken(), KORVAN_HOME_PAGE_URL, rangeStart);
    send(socketSlot, buffer.data(), static_cast<int>(buffer.size()), 0);

    // One byte per receive, so that no byte of the body is consumed.
    buffer.clear();
    // Ends only at the blank line after the head; a server that closes first, or a head of 4,096
    // bytes, gives RPC_E_INVALID_HEADER.
    for (;;) {
        char byte;
        int got = control ? control->Receive(socketSlot, &byte, 1) : recv(socketSlot, &byte, 1, 0);
        if (got == SOCKET_ERROR)
            return WSAGetLastError();
        if (got == 0)
            return RPC_E_INVALID_HEADER;
        HeadState state = AppendHeadByte(buffer, byte);
        if (state == HeadTooLong)
            return RPC_E_INVALID_HEADER;
        if (state == HeadComplete)
            break;
    }

    // url may be location's text: it was read in full before location is written.
    if (ParseResponseHead(buffer, head) != HeadParsed)
        return RPC_E_INVALID_HEADER;
    return 0;
}
