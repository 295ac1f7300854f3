#pragma once
#include <atomic>
#include <thread>

#include "platform/win32/CriticalSection.h"
#include "world/core/Log.h"

namespace quor::world {

class ObjectOwner;

// An owner's object lock: guards the owner's object tree and its per-kind lists. The scene's
// update and render hold it for a whole frame, loader threads take it to attach objects, and
// the object operations take it again from inside the frame, hence a recursive section. The
// host's log is not called while a thread holds one (HostLogHold). A thread that holds one
// takes a second by trying (EnterBeside).
class ObjectLock {
public:
    ObjectLock() = default;
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;

    void Enter() {
        if (t_heldObjectLocks > 0 && !IsHeldByThisThread()) {
            EnterBeside();
            return;
        }
        m_section.Enter();
        Entered();
    }
    void Leave() {
        if (--m_depth == 0) {
            m_owner.store(std::thread::id(), std::memory_order_relaxed);
            --t_heldObjectLocks;
        }
        m_section.Leave();
        ReleaseHostLog();
    }
    bool TryEnter() {
        if (!m_section.TryEnter()) return false;
        Entered();
        return true;
    }
    // Whether the calling thread holds the lock (only it stores its own id, while it holds it).
    bool IsHeldByThisThread() const {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    void Entered() {
        if (m_depth++ == 0) {
            m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            ++t_heldObjectLocks;
        }
        HoldHostLog();
    }
    void EnterBeside();

    // How many object locks the calling thread holds, each counted once however deep.
    static thread_local int t_heldObjectLocks;

    win32::CriticalSection m_section;
    int m_depth = 0;  // guarded by m_section
    std::atomic<std::thread::id> m_owner{};
};

// Holds the object lock of an owner for a scope; an object outside any owner locks nothing.
class ObjectLockGuard {
public:
    explicit ObjectLockGuard(ObjectOwner* owner);
    ~ObjectLockGuard();
    ObjectLockGuard(const ObjectLockGuard&) = delete;
    ObjectLockGuard& operator=(const ObjectLockGuard&) = delete;

private:
    ObjectLock* m_lock;  // guard: lent (the caller's lock, for the guard's scope)
};

}  // namespace quor::world
