#pragma once
#include <cstdint>

namespace quor {
class AsyncData;
}

namespace quor::common {

// The host's asynchronous loader: runs load records on its own threads.
//
// The module calls it on any of its threads (a record's Load may submit further records), and
// cancels while it may hold a scene's objects: a release or a clear made from inside a frame
// waits in CancelOwner for the records of what it lets go. A record's Load that waits for those
// objects gives up once such a cancel waits for it (AsyncData.h). Hence:
// - CancelOwner waits only for the owner's records that are running (their Load, IsPending and
//   Recycle), never for anything else the loader's threads do;
// - the host's own code on a loader thread that calls into the module (a completion callback)
//   runs while none of that thread's records counts as running: after the record is given
//   back (Recycle), or before it is taken off the queue. Called while its record still counts
//   as running, it may wait for a scene's objects that a caller holds while it waits in
//   CancelOwner for that very record: neither ever ends.
// - the loader may call a record's IsPending, RefersTo and Recycle under a lock of its own; it
//   must not hold that lock while it runs Load.
class IAsyncLoader {
public:
    // Queues the record; the loader runs its Load, polls IsPending and at last Recycles it.
    virtual void Submit(AsyncData* record) = 0;
    virtual std::uint32_t GetRequestStamp() = 0;
    // Recycles, unrun, every queued record that refers to the owner, and returns only when no
    // record that refers to it is running any more (see above for what counts as running).
    virtual void CancelOwner(const void* owner) = 0;

protected:
    ~IAsyncLoader() = default;
};

}  // namespace quor::common
