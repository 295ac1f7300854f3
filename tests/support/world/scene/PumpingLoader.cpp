/*
 * Runs load records one pump at a time on the thread that pumps. Submit queues a record. Pump
 * first checks the records that ran at an earlier pump and recycles those no longer pending, then
 * runs queued records oldest first and parks each in m_ran for a later check. CancelOwner and the
 * destructor recycle records from either list without running or checking them, and counters
 * record each path.
 */
#include "tests/support/world/scene/PumpingLoader.h"

#include <algorithm>

#include "platform/host/AsyncData.h"

namespace quor::test {

PumpingLoader::~PumpingLoader() {
    for (AsyncData* record : m_queue) record->Recycle();
    for (AsyncData* record : m_ran) record->Recycle();
}

void PumpingLoader::Submit(AsyncData* record) {
    // A null record is dropped without being counted.
    if (!record) return;
    ++m_submitted;
    m_queue.push_back(record);
}

void PumpingLoader::CancelOwner(const void* owner) {
    // Matches are gathered first and recycled only after both lists are scanned, so recycling
    // never happens while a list is being erased from.
    std::vector<AsyncData*> cancelled;
    auto take = [&](auto& list) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->RefersTo(owner)) {
                cancelled.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    take(m_queue);
    take(m_ran);
    for (AsyncData* record : cancelled) {
        record->Recycle();
        ++m_cancelled;
    }
}

int PumpingLoader::Pump(int maxRuns) {
    // Checked before anything runs: a record run at this pump waits for the next one.
    std::vector<AsyncData*> done;
    std::vector<AsyncData*> checked;
    // m_ran is emptied by the swap, so it receives only the records that are still pending.
    // Records run later in this same pump are appended after that.
    checked.swap(m_ran);
    for (AsyncData* record : checked) (record->IsPending() > 0 ? m_ran : done).push_back(record);
    for (AsyncData* record : done) {
        record->Recycle();
        ++m_recycled;
    }
    // The callback runs once per pump, after all of this pump's recycling, and only when at least
    // one record was recycled.
    if (!done.empty() && onGivenBack) onGivenBack();
    // With the default maxRuns the whole queue is drained. Records run here are not checked until
    // the next Pump.
    for (int i = 0; i < maxRuns && !m_queue.empty(); ++i) {
        AsyncData* record = m_queue.front();
        m_queue.pop_front();
        record->Load();
        m_ran.push_back(record);
    }
    return static_cast<int>(done.size());
}

bool PumpingLoader::Holds(const void* object) const {
    auto refers = [object](AsyncData* record) { return record->RefersTo(object); };
    return std::any_of(m_queue.begin(), m_queue.end(), refers) || std::any_of(m_ran.begin(), m_ran.end(), refers);
}

void PumpingLoader::PumpAll() {
    while (!m_queue.empty() || !m_ran.empty()) Pump();
}

}  // namespace quor::test
