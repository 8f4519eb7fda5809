// A lock for the parts that several download threads share.
#pragma once
#include <windows.h>

// Owns a CRITICAL_SECTION.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section); }
    ~CriticalSection() { DeleteCriticalSection(&section); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    CRITICAL_SECTION section;
};

// Holds a CriticalSection for the life of the object.
class Locked {
public:
    explicit Locked(CriticalSection& lock) : lock(lock) { EnterCriticalSection(&lock.section); }
    ~Locked() { LeaveCriticalSection(&lock.section); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CriticalSection& lock;
};
