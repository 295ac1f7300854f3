/*
 * Keeps the host-held load records in one function-local static list behind a critical section.
 * CancelLoadsOf cancels through the host loader and then lets each held record void itself for the
 * object.
 */
#include "world/core/HeldLoadRecords.h"

#include <algorithm>
#include <vector>

#include "platform/host/IAsyncLoader.h"
#include "platform/win32/CriticalSection.h"
#include "world/core/InterfaceTable.h"

namespace quor::world {

namespace {

struct Held {
    win32::CriticalSection lock;
    // guard: drops (a record leaves the list when the host submits or recycles it)
    std::vector<HeldLoadRecord*> records;
};

Held& HeldList() {
    static Held held;
    return held;
}

}  // namespace

void HeldLoadRecords::Hold(HeldLoadRecord* record) {
    // Duplicates are not checked: holding a record twice lists it twice, and each Leave removes
    // one.
    if (!record) return;
    Held& held = HeldList();
    win32::CriticalSectionLock lock(held.lock);
    held.records.push_back(record);
}

void HeldLoadRecords::Leave(HeldLoadRecord* record) {
    Held& held = HeldList();
    win32::CriticalSectionLock lock(held.lock);
    auto it = std::find(held.records.begin(), held.records.end(), record);
    if (it == held.records.end()) return;
    *it = held.records.back();
    held.records.pop_back();
}

int HeldLoadRecords::Count() {
    Held& held = HeldList();
    win32::CriticalSectionLock lock(held.lock);
    return static_cast<int>(held.records.size());
}

void CancelLoadsOf(const void* object) {
    if (!object) return;
    // The loader's cancel runs before the held records are voided. Each record decides for itself
    // whether it names the object.
    if (common::IAsyncLoader* loader = Interfaces().asyncLoader) loader->CancelOwner(object);
    Held& held = HeldList();
    win32::CriticalSectionLock lock(held.lock);
    for (HeldLoadRecord* record : held.records) record->Void(object);
}

}  // namespace quor::world
