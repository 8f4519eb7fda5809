// Owners of Win32 handles: each handle is released when its owner goes.
#pragma once
#include <windows.h>
#include <wincrypt.h>

// Owns one handle of a kind that Kind describes: its type, the value of no
// handle and the call that releases one.
template <typename Kind>
class ScopedWin {
public:
    using Handle = typename Kind::Handle;

    explicit ScopedWin(Handle handle = Kind::None()) : handle(handle) {}
    ~ScopedWin() { Reset(); }
    ScopedWin(const ScopedWin&) = delete;
    ScopedWin& operator=(const ScopedWin&) = delete;

    // Releases the handle held, if any, and takes next.
    void Reset(Handle next = Kind::None())
    {
        if (handle != Kind::None())
            Kind::Release(handle);
        handle = next;
    }
    // Gives the handle held up to the caller, who releases it now.
    Handle Detach()
    {
        Handle held = handle;
        handle = Kind::None();
        return held;
    }
    bool IsOpen() const { return handle != Kind::None(); }

    Handle handle;
};

struct FileKind {
    typedef HANDLE Handle;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};

struct ObjectKind {
    typedef HANDLE Handle;
    static HANDLE None() { return NULL; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};

struct FileSearchKind {
    typedef HANDLE Handle;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { FindClose(handle); }
};

struct ViewKind {
    typedef void* Handle;
    static void* None() { return nullptr; }
    static void Release(void* view) { UnmapViewOfFile(view); }
};

struct LibraryKind {
    typedef HMODULE Handle;
    static HMODULE None() { return NULL; }
    static void Release(HMODULE module) { FreeLibrary(module); }
};

struct LocalKind {
    typedef void* Handle;
    static void* None() { return nullptr; }
    static void Release(void* memory) { LocalFree(memory); }
};

struct SocketKind {
    typedef SOCKET Handle;
    static SOCKET None() { return INVALID_SOCKET; }
    static void Release(SOCKET socket) { closesocket(socket); }
};

struct CryptContextKind {
    typedef HCRYPTPROV Handle;
    static HCRYPTPROV None() { return 0; }
    static void Release(HCRYPTPROV handle) { CryptReleaseContext(handle, 0); }
};

struct CryptHashKind {
    typedef HCRYPTHASH Handle;
    static HCRYPTHASH None() { return 0; }
    static void Release(HCRYPTHASH handle) { CryptDestroyHash(handle); }
};

struct CryptKeyKind {
    typedef HCRYPTKEY Handle;
    static HCRYPTKEY None() { return 0; }
    static void Release(HCRYPTKEY handle) { CryptDestroyKey(handle); }
};

// A file (CreateFileA, DuplicateHandle): CloseHandle.
typedef ScopedWin<FileKind> FileHandle;
// A thread, process or event, where none is NULL: CloseHandle.
typedef ScopedWin<ObjectKind> ObjectHandle;
// A file mapping (CreateFileMappingA), where none is NULL: CloseHandle.
typedef ScopedWin<ObjectKind> FileMapping;
// A view of a file mapping (MapViewOfFile): UnmapViewOfFile.
typedef ScopedWin<ViewKind> MappedView;
// A FindFirstFileA search: FindClose.
typedef ScopedWin<FileSearchKind> FileSearch;
// A loaded library (LoadLibraryA): FreeLibrary.
typedef ScopedWin<LibraryKind> LoadedLibrary;
// Memory a call allocated for its caller (LocalAlloc, CRYPT_DECODE_ALLOC_FLAG): LocalFree.
typedef ScopedWin<LocalKind> LocalMemory;
// A Winsock socket: closesocket. Its handle is the slot a transaction fills.
typedef ScopedWin<SocketKind> SocketHandle;
// A CryptoAPI provider context: CryptReleaseContext.
typedef ScopedWin<CryptContextKind> CryptContext;
// A CryptoAPI hash: CryptDestroyHash.
typedef ScopedWin<CryptHashKind> CryptHash;
// A CryptoAPI key: CryptDestroyKey.
typedef ScopedWin<CryptKeyKind> CryptKey;
