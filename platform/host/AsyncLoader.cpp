/*
 * Runs module load records either on worker threads or inline on the caller's thread. Each worker
 * takes a record from the queue and puts it on the running list. The worker keeps it there through
 * Load and through polling until IsPending drops, then takes it off and recycles it. While
 * recycling, m_finishing counts it so WaitIdle does not return early. Inline, Drain does the
 * loading, and records still pending are parked in m_polling for later Drains. CancelOwner drops
 * matching queued or parked records and waits for running ones. All of these recycle records
 * outside the mutex.
 */
#include "platform/host/AsyncLoader.h"

#include <algorithm>
#include <chrono>

#include "platform/host/AsyncData.h"

namespace quor::host {

// With threads of 0 or less no worker is started, and records wait for Drain.
AsyncLoader::AsyncLoader(int threads) : m_inline(threads <= 0) {
    for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Worker(); });
}

// Workers check m_stop only while waiting, so one busy with a record finishes and recycles it
// before exiting.
AsyncLoader::~AsyncLoader() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
    std::deque<AsyncData*> left;
    std::vector<AsyncData*> polling;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_queue);
        polling.swap(m_polling);
    }
    // Records never run are recycled outside the lock, like every other Recycle here.
    for (AsyncData* record : left) record->Recycle();
    for (AsyncData* record : polling) record->Recycle();
}

void AsyncLoader::Submit(AsyncData* record) {
    if (!record) return;
    // Counted before queueing, so Submitted never lags behind what a worker may already have
    // taken; null records are ignored.
    ++m_submitted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(record);
    }
    m_wake.notify_one();
}

// Starts at 1, since the increment happens before the value is returned.
std::uint32_t AsyncLoader::GetRequestStamp() { return ++m_stamp; }

// Caller must hold m_mutex; it is evaluated inside the wait predicate of CancelOwner.
bool AsyncLoader::RunningRefersTo(const void* owner) {
    for (AsyncData* record : m_running)
        if (record->RefersTo(owner)) return true;
    return false;
}

int AsyncLoader::Running() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_running.size());
}

// Records already running are not cancelled or counted here; the call only waits for them, relying
// on their Load giving up once a cancel waits, as the AsyncData contract says.
void AsyncLoader::CancelOwner(const void* owner) {
    std::vector<AsyncData*> cancelled;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if ((*it)->RefersTo(owner)) {
            cancelled.push_back(*it);
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_polling.begin(); it != m_polling.end();) {
        if ((*it)->RefersTo(owner)) {
            cancelled.push_back(*it);
            it = m_polling.erase(it);
        } else {
            ++it;
        }
    }
    // Woken by workers each time a record leaves the running list.
    m_changed.wait(lock, [&] { return !RunningRefersTo(owner); });
    lock.unlock();
    // Recycled after unlocking, since Recycle belongs to the module and may take its own locks.
    for (AsyncData* record : cancelled) {
        record->Recycle();
        ++m_cancelled;
    }
}

// Inline, pollForever is false and Drain does the polling instead, so the caller's thread is never
// held while a record stays pending.
void AsyncLoader::Run(AsyncData* record, bool pollForever) {
    record->Load();
    if (pollForever) {
        while (record->IsPending() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void AsyncLoader::Worker() {
    for (;;) {
        AsyncData* record = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // Stop wins over a non-empty queue; the destructor recycles whatever is left.
            if (m_stop) return;
            record = m_queue.front();
            m_queue.pop_front();
            // The record stays on the running list during Load and polling, so CancelOwner and
            // Running see it for that whole time.
            m_running.push_back(record);
        }
        Run(record, true);
        // Off the running list before it is given back: a cancel must never ask a recycled
        // record whom it refers to.
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running.erase(std::find(m_running.begin(), m_running.end(), record));
            // Covers the window between leaving the running list and finishing Recycle, which
            // WaitIdle must also wait through.
            ++m_finishing;
        }
        // Wakes cancels waiting on this record before the record is given back.
        m_changed.notify_all();
        record->Recycle();
        ++m_recycled;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_finishing;
        }
        m_changed.notify_all();
    }
}

int AsyncLoader::Drain() {
    // With workers the queue belongs to them, and Drain returns 0.
    if (!m_inline) return 0;
    int recycled = 0;
    for (;;) {
        AsyncData* record = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked again on every pass, so records submitted by a Load during this Drain also
            // run here.
            if (m_queue.empty()) break;
            record = m_queue.front();
            m_queue.pop_front();
            m_running.push_back(record);
        }
        Run(record, false);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running.erase(std::find(m_running.begin(), m_running.end(), record));
            // Every record loaded here is parked; the polling pass below decides which are
            // finished.
            m_polling.push_back(record);
        }
    }
    std::vector<AsyncData*> done;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_polling.begin(); it != m_polling.end();) {
            // IsPending is called under the lock, which the AsyncData contract allows.
            if ((*it)->IsPending() > 0) {
                ++it;
            } else {
                done.push_back(*it);
                it = m_polling.erase(it);
            }
        }
    }
    // Only records finished in this call are counted; still-pending ones wait for the next Drain.
    for (AsyncData* record : done) {
        record->Recycle();
        ++m_recycled;
        ++recycled;
    }
    m_changed.notify_all();
    return recycled;
}

void AsyncLoader::WaitIdle() {
    // Inline mode runs a single Drain; records that are still pending stay parked.
    if (m_inline) {
        Drain();
        return;
    }
    // Idle means the queue and running list are empty and no record is being recycled.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Workers notify m_changed after each record; poll lightly in case the last one ended
    // between the check and the wait.
    while (!m_queue.empty() || !m_running.empty() || m_finishing > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(5));
}

}  // namespace quor::host
