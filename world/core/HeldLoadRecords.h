#pragma once

namespace quor::world {

// A load record the module handed to the host (the out pointer of a model's or an effect's
// asynchronous request) that the host has neither submitted nor given back. No loader's cancel
// sees it, so the objects it names void it when they go: a later Submit or Load of it does
// nothing, and Recycle frees it as before.
class HeldLoadRecord {
public:
    // Drops the record's links when it names the object (a scene or the object it loads into);
    // true when it did.
    virtual bool Void(const void* object) = 0;

protected:
    ~HeldLoadRecord() = default;
};

// The records in the host's hands. A record joins when it is handed out and leaves when the host
// submits it (the loader's cancel covers it from then on) or recycles it.
class HeldLoadRecords {
public:
    static void Hold(HeldLoadRecord* record);
    static void Leave(HeldLoadRecord* record);
    // Records held now.
    static int Count();
};

// Every way out of an object or a scene ends its loads here: the loader recycles its queued
// records unrun and waits for a running one (IAsyncLoader::CancelOwner), and the records the host
// still holds are voided.
void CancelLoadsOf(const void* object);

}  // namespace quor::world
