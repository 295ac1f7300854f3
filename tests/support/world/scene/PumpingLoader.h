#pragma once
// A host loader of its own, deterministic: a record submitted is run at a later pump, and a
// record that ran is checked (IsPending) at the pump after that, and recycled once it is no
// longer pending. Between two pumps every record is either queued or waiting for its check,
// and a cancel takes it at either point, as the load record contract allows. Everything runs
// on the thread that pumps.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/host/IAsyncLoader.h"

namespace quor::test {

class PumpingLoader final : public common::IAsyncLoader {
public:
    PumpingLoader() = default;
    // Records still held are recycled unrun or unchecked.
    ~PumpingLoader();
    PumpingLoader(const PumpingLoader&) = delete;
    PumpingLoader& operator=(const PumpingLoader&) = delete;

    void Submit(AsyncData* record) override;
    std::uint32_t GetRequestStamp() override { return ++m_stamp; }
    void CancelOwner(const void* owner) override;

    // Checks the records that ran at an earlier pump (recycling those no longer pending), then
    // runs at most maxRuns queued records, oldest first. Returns how many were recycled.
    int Pump(int maxRuns = 1 << 30);
    // Pumps until nothing is held.
    void PumpAll();
    // Whether a record that refers to the object is held, queued or waiting for its check.
    bool Holds(const void* object) const;

    int Queued() const { return static_cast<int>(m_queue.size()); }
    int WaitingForCheck() const { return static_cast<int>(m_ran.size()); }
    int Submitted() const { return m_submitted; }
    int Recycled() const { return m_recycled; }
    int Cancelled() const { return m_cancelled; }

    // The host's own code after a record was given back (a completion callback), called by
    // each pump that recycled one; it may call into the module.
    std::function<void()> onGivenBack;

private:
    std::deque<AsyncData*> m_queue;
    std::vector<AsyncData*> m_ran;
    std::uint32_t m_stamp = 0;
    int m_submitted = 0;
    int m_recycled = 0;
    int m_cancelled = 0;
};

}  // namespace quor::test
