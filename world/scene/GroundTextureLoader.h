#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/Thread.h"

namespace quor::render {
class ITexture;
}

namespace quor::world {

class FarLayer;
class MaskPicture;
struct LayerRecord;

// One file the ground wants loaded, made on the render thread and run on the loader's.
struct GroundLoadJob {
    enum Kind : std::int32_t { kBlock = 0, kMask = 1, kFrontLayer = 2, kBackLayer = 3 };

    GroundLoadJob(std::string name, std::int32_t kind, std::int32_t index, std::int32_t x, std::int32_t y,
                  LayerRecord* record);
    ~GroundLoadJob();
    GroundLoadJob(const GroundLoadJob&) = delete;
    GroundLoadJob& operator=(const GroundLoadJob&) = delete;

    // Loads what the kind names; a block image missing in every format becomes a blank texture.
    void Run();
    // Gives back whatever result the owner did not take over.
    void FreeResults();

    std::string name;  // base path, no extension
    // guard: owned (handed to the manager when the job lands, else released)
    render::ITexture* texture = nullptr;
    std::int32_t kind = kBlock;
    std::int32_t index = -1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // guard: owned (handed to the manager when the job lands, else deleted)
    MaskPicture* maskPicture = nullptr;
    FarLayer* layer = nullptr;  // guard: owned (as maskPicture)
    // guard: outlives (a record of the manager's list, which ends its jobs before a clear)
    LayerRecord* record = nullptr;
    void* textureHandle = nullptr;  // guard: self (texture's surface)
    // Made by the owner's first request pass (the ground is ready once those are installed).
    bool firstPass = false;
};

// The ground's background loader. The render thread collects jobs in the pending list and
// hands them over as one batch; the worker runs the batch and hands it back. The busy flag
// decides who owns the request list: set by the render thread when a batch is handed over,
// cleared by the worker when it is done (both under the wake lock, which the waits on either
// side sleep on); each side reads it with acquire before touching the list. The worker starts
// with the first batch that holds a job: a map that never asks for a file costs no thread, and
// a batch without jobs is handed back at once.
class GroundTextureLoader {
public:
    // inlineMode: no thread; whoever drives the loader runs each batch with RunBatch (tests).
    explicit GroundTextureLoader(bool inlineMode = false);
    ~GroundTextureLoader();
    GroundTextureLoader(const GroundTextureLoader&) = delete;
    GroundTextureLoader& operator=(const GroundTextureLoader&) = delete;

    bool IsBusy() const { return m_busy.load(std::memory_order_acquire); }
    // The batch the worker finished; meaningful only while not busy.
    const std::vector<std::unique_ptr<GroundLoadJob>>& GetFinishedJobs() const { return m_requests; }
    void Add(std::unique_ptr<GroundLoadJob> job);
    // false: clears busy. true: frees the consumed batch (with any result not taken over),
    // makes the pending jobs the next batch, in order, and sets busy (a worker's batch without
    // jobs is done as it is handed over).
    void Submit(bool start);
    // Waits until the worker is idle, then discards both lists with their results.
    void CancelAll();
    // The same without waiting: the caller has made sure the worker is idle.
    void CancelAllNoWait();
    // Waits until the worker has handed its batch back (or has stopped); nothing in inline mode.
    void WaitIdle();
    // Ends the worker: clears running, waits until it says it stopped.
    void Stop();

    // Inline mode: runs the handed-over batch on the calling thread; false when there was none.
    bool RunBatch();
    bool IsInline() const { return m_inline; }
    // The mode grounds made without saying take (thread unless set): test programs that must
    // not start threads switch it to inline.
    static void SetInlineByDefault(bool on);
    static bool InlineByDefault();
    // No worker runs: not started yet, or ended.
    bool IsStopped() const { return m_stopped.load(std::memory_order_acquire); }
    int ThreadPriority() const { return m_thread.Priority(); }
    std::size_t PendingCount() const { return m_pending.size(); }

private:
    std::uint32_t ThreadMain();
    void RunRequests();
    // Sets busy under the wake lock and wakes whoever waits on it.
    void SetBusy(bool busy);

    win32::Thread m_thread;
    std::atomic<bool> m_running{true};
    std::vector<std::unique_ptr<GroundLoadJob>> m_requests;
    std::vector<std::unique_ptr<GroundLoadJob>> m_pending;
    std::atomic<bool> m_busy{true};
    std::uint32_t m_threadId = 0;
    std::atomic<bool> m_stopped{true};
    const bool m_inline;
    // Busy, running and stopped change under it; the worker waits on it for a batch or its end,
    // the render thread for a batch to come back or the worker to stop.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

}  // namespace quor::world
