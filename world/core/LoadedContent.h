#pragma once
#include <atomic>
#include <memory>

namespace quor::world {

// Content a loader thread built to one side for an object (a model's mesh and natural
// children, an effect's parsed file), waiting for the frames' thread to join it. The loader
// hands it over whole; the scene takes it under its object lock; what is left when the object
// goes goes with it.
class LoadedContentSlot {
public:
    struct LoadedContent {
        LoadedContent() = default;
        LoadedContent(const LoadedContent&) = delete;
        LoadedContent& operator=(const LoadedContent&) = delete;
        virtual ~LoadedContent() = default;
    };

    LoadedContentSlot() = default;
    LoadedContentSlot(const LoadedContentSlot&) = delete;
    LoadedContentSlot& operator=(const LoadedContentSlot&) = delete;
    ~LoadedContentSlot() { delete m_loadedContent.load(std::memory_order_acquire); }

    // Hands content over (a former one not yet joined goes).
    void SetLoadedContent(std::unique_ptr<LoadedContent> content) {
        delete m_loadedContent.exchange(content.release(), std::memory_order_acq_rel);
    }
    std::unique_ptr<LoadedContent> TakeLoadedContent() {
        return std::unique_ptr<LoadedContent>(m_loadedContent.exchange(nullptr, std::memory_order_acq_rel));
    }
    bool HasLoadedContent() const { return m_loadedContent.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<LoadedContent*> m_loadedContent{nullptr};  // guard: owned (freed with the slot)
};

}  // namespace quor::world
