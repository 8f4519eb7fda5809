// Up to N files downloaded at once, each brought up to date on a thread of a
// small pool (twice as many threads, so that installs overlap the next
// downloads), and the texts of a release fetched side by side: the
// connections option.
#pragma once
#include <windows.h>
#include <deque>
#include <string>
#include <vector>
#include "common/critical_section.h"
#include "common/scoped_win.h"
#include "update/connections/shared_bar.h"
#include "update/connections/socket_control.h"
#include "update/file_queue.h"
#include "update/text_batch.h"

class ConcurrentFiles : public FileQueue, public TextBatch {
public:
    explicit ConcurrentFiles(int connections);
    // Stops and waits for every thread; removes the download control.
    ~ConcurrentFiles() override;
    ConcurrentFiles(const ConcurrentFiles&) = delete;
    ConcurrentFiles& operator=(const ConcurrentFiles&) = delete;

    // Installs the download control for the run's downloads, stopped once
    // running is false.
    void Begin(const RunFlag* running) override;
    // Checks the name, then waits for a free thread and hands the file to it.
    // Returns UpdateNext, or UpdateStop when the run stops (the launcher
    // closing, a file failed, the name refused after its message).
    int Update(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
               const std::string& expectedMd5, UpdateParts& parts) override;
    // On the run's thread, as the plain launcher does, but its retries wait as
    // the pool's do.
    int UpdateOwn(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                  const std::string& expectedMd5, UpdateParts& parts) override;
    // Waits for every file handed out, then shows the one failure, if any.
    int Finish(HWND window, const RunFlag* running) override;

    void Fetch(const std::vector<std::string>& urls, std::vector<std::string>* texts,
               std::vector<HRESULT>* results) override;

private:
    struct Job {
        HWND window;
        HWND fileBar;
        std::string name;
        std::string expectedMd5;
        UpdateParts* parts;
    };

    static unsigned __stdcall Serve(void* self);
    // Brings the job's file up to date. Returns UpdateNext or UpdateStop.
    int Run(const Job& job);
    // Records the run's first failure (text null: its message was shown) and stops the run.
    void Failed(const char* name, const char* text);
    // Waits for one of the connections. Returns true when it was taken, false
    // when the run stopped first.
    bool TakeConnection();
    // Stops the run once the launcher closes: the pool's threads look at the run's flag alone.
    void StopOnClose();
    friend class PoolSteps;

    const int connections;
    const RunFlag* launcher = nullptr;
    RunFlag run{true};        // cleared when the launcher closes or a file fails
    SocketControl control;
    SharedBar bar;

    CriticalSection lock;     // over the members below
    std::deque<Job> queue;
    int busy = 0;             // jobs queued or running
    bool quitting = false;
    bool failed = false;
    std::string failedName;
    const char* failedText = nullptr;   // null: no failure, or its message was shown

    ObjectHandle queued;      // semaphore: one count per job queued, and one per thread at the end
    ObjectHandle ended;       // auto-reset: a job ended
    ObjectHandle connectionsFree;   // semaphore: one count per connection no download holds
    std::deque<ObjectHandle> threads;   // ScopedWin does not move
};
