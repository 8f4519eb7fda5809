#include "update/connections/concurrent_files.h"
#include <process.h>
#include <random>
#include "http/download.h"
#include "update/connections/retry_pause.h"
#include "update/file_error.h"
#include "update/update_parts.h"
#include "update/wait_while_running.h"

// How long the run's thread waits for a job's end before it looks at the launcher's run flag again.
static const DWORD JobWaitMs = 20;
// Files in hand per connection: while one file is compared, unpacked, verified
// and moved into place, another one's download has the connection.
static const int FilesAtOnce = 2;

// A wait before a file's next attempt: a busy server's Retry-After, else
// 10 s and a random part, so that a crowd of launchers does not come back in step.
static void RetryPause(HWND window, const RunFlag* running, const std::string& retryAfter, std::minstd_rand& random)
{
    // Never a synchronous call on the window from here: its thread may be waiting for this one.
    ShowWindowAsync(window, SW_SHOW);
    WaitWhileRunning(RetryPauseMs(retryAfter, static_cast<uint32_t>(random())), running);
}

// A seed of its own for each thread and process.
static uint32_t RandomSeed()
{
    return GetTickCount() ^ GetCurrentProcessId() * 2654435761u ^ GetCurrentThreadId() << 16;
}

// The launcher's own program, alone: the plain launcher's steps with the pool's pauses.
class OwnSteps : public OneFileSteps {
public:
    OwnSteps(HWND fileBar, const RunFlag* running) : OneFileSteps(fileBar, running), random(RandomSeed()) {}
    void Pause(HWND window, const RunFlag* running, const std::string& retryAfter) override
    {
        RetryPause(window, running, retryAfter, random);
    }

private:
    std::minstd_rand random;
};

// How a file on a pool thread reports: to the shared bar; pauses of its own
// length; its failure to the pool, which shows it once every thread is done.
class PoolSteps : public FileSteps {
public:
    PoolSteps(HWND fileBar, const RunFlag* run, ConcurrentFiles& pool)
        : callback(fileBar, run, pool.bar), pool(pool), random(RandomSeed())
    {
    }

    IBindStatusCallback& Progress() override { return callback; }
    void AttemptBegins() override { holding = pool.TakeConnection(); }
    void AttemptEnded() override
    {
        callback.AttemptEnded();
        if (holding)
            ReleaseSemaphore(pool.connectionsFree.handle, 1, NULL);
        holding = false;
    }

    void Pause(HWND window, const RunFlag* running, const std::string& retryAfter) override
    {
        RetryPause(window, running, retryAfter, random);
    }

    void Fail(HWND, const RunFlag*, const char* name, const char* text) override { pool.Failed(name, text); }

private:
    SharedBarCallback callback;
    ConcurrentFiles& pool;
    std::minstd_rand random;
    bool holding = false;   // a connection is this file's
};

ConcurrentFiles::ConcurrentFiles(int connections)
    : connections(connections), control(&run, &run, connections), queued(CreateSemaphoreA(NULL, 0, 0x7FFFFFFF, NULL)),
      ended(CreateEventA(NULL, FALSE, FALSE, NULL)),
      connectionsFree(CreateSemaphoreA(NULL, connections, connections, NULL))
{
}

ConcurrentFiles::~ConcurrentFiles()
{
    {
        Locked held(lock);
        quitting = true;
        run = false;
    }
    ReleaseSemaphore(queued.handle, static_cast<LONG>(threads.size()), NULL);
    for (ObjectHandle& thread : threads)
        WaitForSingleObject(thread.handle, INFINITE);
    if (GetDownloadControl() == &control)
        SetDownloadControl(nullptr);
}

void ConcurrentFiles::Begin(const RunFlag* running)
{
    launcher = running;
    control.WatchLauncher(running);
    SetDownloadControl(&control);
}

int ConcurrentFiles::Update(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                            const std::string& expectedMd5, UpdateParts& parts)
{
    const int checked = CheckListedName(window, running, name, parts);
    if (checked == NameSkipped)
        return UpdateNext;
    if (checked == NameRefused) {
        Failed(name.c_str(), nullptr);
        return UpdateStop;
    }
    for (;;) {
        {
            StopOnClose();
            Locked held(lock);
            if (!run.load())
                return UpdateStop;
            if (busy < FilesAtOnce * connections) {
                queue.push_back(Job{window, fileBar, name, expectedMd5, &parts});
                ++busy;
                // Threads come as files need them, up to one per connection.
                if (threads.size() < static_cast<size_t>(busy)) {
                    HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, Serve, this, 0, NULL));
                    if (thread != NULL)
                        threads.emplace_back(thread);
                }
                if (!threads.empty()) {
                    ReleaseSemaphore(queued.handle, 1, NULL);
                    return UpdateNext;
                }
                // Not one thread: the file is brought up to date here.
                queue.pop_back();
                --busy;
                break;
            }
        }
        WaitForSingleObject(ended.handle, JobWaitMs);
    }
    int result = Run(Job{window, fileBar, name, expectedMd5, &parts});
    if (result != UpdateNext)
        run = false;
    return result;
}

int ConcurrentFiles::UpdateOwn(HWND window, HWND fileBar, const RunFlag* running, const std::string& name,
                               const std::string& expectedMd5, UpdateParts& parts)
{
    OwnSteps steps(fileBar, running);
    return UpdateOwnProgram(window, running, name, expectedMd5, parts, steps);
}

bool ConcurrentFiles::TakeConnection()
{
    for (;;) {
        if (WaitForSingleObject(connectionsFree.handle, JobWaitMs) == WAIT_OBJECT_0)
            return true;
        // The attempt that follows then ends at once.
        if (!run.load())
            return false;
    }
}

void ConcurrentFiles::StopOnClose()
{
    bar.Flush();
    if (launcher && !launcher->load())
        run = false;
}

int ConcurrentFiles::Finish(HWND window, const RunFlag* running)
{
    for (;;) {
        StopOnClose();
        {
            Locked held(lock);
            if (busy == 0)
                break;
        }
        WaitForSingleObject(ended.handle, JobWaitMs);
    }
    if (failedText)
        ShowFileError(window, running, failedName.c_str(), failedText);
    return run.load() && running->load() ? UpdateNext : UpdateStop;
}

unsigned __stdcall ConcurrentFiles::Serve(void* self)
{
    ConcurrentFiles* pool = static_cast<ConcurrentFiles*>(self);
    for (;;) {
        WaitForSingleObject(pool->queued.handle, INFINITE);
        Job job;
        {
            Locked held(pool->lock);
            if (pool->quitting || pool->queue.empty())
                return 0;
            job = pool->queue.front();
            pool->queue.pop_front();
        }
        int result = pool->Run(job);
        {
            Locked held(pool->lock);
            --pool->busy;
            if (result != UpdateNext)
                pool->run = false;
        }
        SetEvent(pool->ended.handle);
    }
}

int ConcurrentFiles::Run(const Job& job)
{
    PoolSteps steps(job.fileBar, &run, *this);
    try {
        return BringUpToDate(job.window, &run, job.name, job.expectedMd5, *job.parts, steps);
    } catch (int) {
        // The temporary file failed and its message was shown.
        Failed(job.name.c_str(), nullptr);
        return UpdateStop;
    }
}

void ConcurrentFiles::Failed(const char* name, const char* text)
{
    Locked held(lock);
    if (!failed) {
        failed = true;
        failedName = name;
        failedText = text;
    }
    run = false;
}

namespace {

struct TextDownload {
    const std::string* url;
    std::string* text;
    HRESULT* result;
};

unsigned __stdcall DownloadText(void* work)
{
    TextDownload* download = static_cast<TextDownload*>(work);
    download->text->clear();
    *download->result = DownloadWholeToString(download->url->c_str(), *download->text);
    return 0;
}

}  // namespace

void ConcurrentFiles::Fetch(const std::vector<std::string>& urls, std::vector<std::string>* texts,
                            std::vector<HRESULT>* results)
{
    texts->assign(urls.size(), std::string());
    results->assign(urls.size(), E_FAIL);
    std::vector<TextDownload> work(urls.size());
    std::deque<ObjectHandle> fetching;
    for (size_t i = 0; i < urls.size(); ++i) {
        work[i] = TextDownload{&urls[i], &(*texts)[i], &(*results)[i]};
        HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, DownloadText, &work[i], 0, NULL));
        if (thread != NULL)
            fetching.emplace_back(thread);
        else
            DownloadText(&work[i]);
    }
    for (ObjectHandle& thread : fetching)
        WaitForSingleObject(thread.handle, INFINITE);
}
