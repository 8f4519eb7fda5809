// How the listed files that the launcher compares are brought up to date: one
// after another (the plain launcher), or a build's several at once.
#pragma once
#include <windows.h>
#include <string>
#include "common/run_flag.h"
#include "update/update_file.h"

struct UpdateParts;

class FileQueue {
public:
    virtual ~FileQueue() = default;

    // The run begins: running is the launcher's run flag.
    virtual void Begin(const RunFlag* running) {}

    // Brings the listed file name up to date, or begins to. Returns UpdateNext
    // to go on with the next file, UpdateStop to stop the run.
    virtual int Update(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                       const std::string& expectedMd5, UpdateParts& parts)
    {
        return UpdateFile(window, fileBar, running, name, expectedMd5, parts);
    }

    // Brings the launcher's own program up to date, alone, before any other
    // file. Returns as UpdateOwnProgram.
    virtual int UpdateOwn(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                          const std::string& expectedMd5, UpdateParts& parts)
    {
        return UpdateOwnProgram(window, fileBar, running, name, expectedMd5, parts);
    }

    // Waits until every file begun is done. Returns UpdateNext when each one
    // is current, UpdateStop when the run must stop (its one message shown).
    virtual int Finish(HWND window, const RunFlag* running) { return UpdateNext; }
};
