/*
 * Feeds an inner judge on a thread of its own. Add copies each block into a queue guarded by lock,
 * and Run takes blocks off the front and hands them to the inner judge outside the lock. Three
 * events tie the two sides together: queuedEvent wakes the thread, roomEvent holds Add back once
 * 16 MiB are queued, and idleEvent tells Drain that nothing is queued or being seen. Restart and
 * Matches drain first, so the inner judge has seen every queued byte before it is reset or asked.
 * When an event or the thread can't be made, Add calls the inner judge directly.
 */
#include "update/signed/background_judge.h"
#include <process.h>

// Bytes queued before Add waits for the thread: the memory it may take.
static const size_t MaxQueuedBytes = 16u << 20;

BackgroundJudge::BackgroundJudge(std::unique_ptr<ArchiveJudge> inner)
    : inner(std::move(inner)), queuedEvent(CreateEventA(NULL, FALSE, FALSE, NULL)),
      idleEvent(CreateEventA(NULL, TRUE, TRUE, NULL)), roomEvent(CreateEventA(NULL, TRUE, TRUE, NULL))
{
    InitializeCriticalSection(&lock);
    // Without all three events no thread is started, and every block is seen on the caller's
    // thread.
    if (queuedEvent.IsOpen() && idleEvent.IsOpen() && roomEvent.IsOpen())
        thread.Reset(reinterpret_cast<HANDLE>(_beginthreadex(NULL, 0, Run, this, 0, NULL)));
}

BackgroundJudge::~BackgroundJudge()
{
    if (thread.IsOpen()) {
        EnterCriticalSection(&lock);
        // The thread reads this only when it finds the queue empty, so blocks still queued are
        // seen before it returns.
        stopping = true;
        LeaveCriticalSection(&lock);
        SetEvent(queuedEvent.handle);
        WaitForSingleObject(thread.handle, INFINITE);
    }
    DeleteCriticalSection(&lock);
}

unsigned __stdcall BackgroundJudge::Run(void* self)
{
    BackgroundJudge* judge = static_cast<BackgroundJudge*>(self);
    for (;;) {
        EnterCriticalSection(&judge->lock);
        if (judge->queue.empty()) {
            bool stop = judge->stopping;
            // Set under the same lock that Add holds while it resets it, so Drain can't see idle
            // while a block is queued.
            SetEvent(judge->idleEvent.handle);
            LeaveCriticalSection(&judge->lock);
            if (stop)
                return 0;
            // A block queued after the lock is left sets the auto-reset event, so this wait
            // doesn't miss it.
            WaitForSingleObject(judge->queuedEvent.handle, INFINITE);
            continue;
        }
        std::vector<char> block = std::move(judge->queue.front());
        judge->queue.pop_front();
        LeaveCriticalSection(&judge->lock);

        judge->inner->Add(block.data(), block.size());

        EnterCriticalSection(&judge->lock);
        judge->queuedBytes -= block.size();
        // The limit is 16 << 20 = 16,777,216 bytes.
        if (judge->queuedBytes < MaxQueuedBytes)
            SetEvent(judge->roomEvent.handle);
        LeaveCriticalSection(&judge->lock);
    }
}

void BackgroundJudge::Drain()
{
    if (thread.IsOpen())
        WaitForSingleObject(idleEvent.handle, INFINITE);
}

void BackgroundJudge::Restart()
{
    Drain();
    inner->Restart();
}

void BackgroundJudge::Add(const void* data, size_t size)
{
    if (!thread.IsOpen()) {
        inner->Add(data, size);
        return;
    }
    WaitForSingleObject(roomEvent.handle, INFINITE);
    const char* bytes = static_cast<const char*>(data);
    EnterCriticalSection(&lock);
    queue.emplace_back(bytes, bytes + size);
    queuedBytes += size;
    // The check comes after the block is queued, so one large block may take the queue past the
    // limit; room returns once the thread brings it back below.
    if (queuedBytes >= MaxQueuedBytes)
        ResetEvent(roomEvent.handle);
    ResetEvent(idleEvent.handle);
    LeaveCriticalSection(&lock);
    SetEvent(queuedEvent.handle);
}

bool BackgroundJudge::Matches()
{
    Drain();
    return inner->Matches();
}
