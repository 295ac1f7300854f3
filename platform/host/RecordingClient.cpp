/*
 * Records what the module asks of the client: the texts it shows, the owners it cancels, the time
 * scales it sets and the frame-time control it hands over. All of these are kept under one mutex,
 * while the screen size and the counters are atomics read without it. Tests read the records back
 * through getters that copy, and reset them with Clear and ClearRequests.
 */
#include "platform/host/RecordingClient.h"

namespace quor::host {

void RecordingClient::SetFrameTimeControl(IFrameTimeControl* control) {
    {
        std::lock_guard lock(m_mutex);
        m_frameTime = control;
        ++m_handOvers;
    }
    // SetSpeed is called after the lock is released, and a startSpeed of 0 leaves the control's
    // speed as it was.
    if (control && startSpeed != 0.0f) control->SetSpeed(startSpeed);
}

void RecordingClient::CancelAsyncRequests(const void* owner) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled.push_back(owner);
}

std::vector<const void*> RecordingClient::CancelledOwners() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

void RecordingClient::SetTimeScale(float scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timeScales.push_back(scale);
}

bool RecordingClient::GetScreenSize(int* width, int* height) {
    const int w = screenWidth.load(), h = screenHeight.load();
    // Either side zero or negative means the size is unknown, and neither output is written.
    if (w <= 0 || h <= 0) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

std::vector<float> RecordingClient::TimeScales() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timeScales;
}

void RecordingClient::ShowErrorText(const char* text) { Add(TextKind::Error, text); }
void RecordingClient::ShowWarningText(const char* text) { Add(TextKind::Warning, text); }
void RecordingClient::ShowDeprecatedText(const char* text) { Add(TextKind::Deprecated, text); }

IFrameTimeControl* RecordingClient::FrameTimeControl() const {
    std::lock_guard lock(m_mutex);
    return m_frameTime;
}

int RecordingClient::FrameTimeControlHandOvers() const {
    std::lock_guard lock(m_mutex);
    return m_handOvers;
}

std::vector<RecordingClient::Text> RecordingClient::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts.Items();
}

std::uint64_t RecordingClient::TextCount() const {
    std::lock_guard lock(m_mutex);
    return m_texts.Total();
}

void RecordingClient::SetRecordLimit(std::size_t limit) {
    std::lock_guard lock(m_mutex);
    m_texts.SetLimit(limit);
}

// The cancelled owners and the window messages are kept; ClearRequests forgets those.
void RecordingClient::Clear() {
    std::lock_guard lock(m_mutex);
    m_texts.clear();
    m_frameTime = nullptr;
    m_handOvers = 0;
    m_timeScales.clear();
}

void RecordingClient::ClearRequests() {
    {
        std::lock_guard lock(m_mutex);
        // Swapping with an empty vector gives the memory back, which clear alone would keep, for a
        // host that runs a long time.
        std::vector<const void*>().swap(m_cancelled);
    }
    // The window has its own lock, so this runs after the client's lock is released.
    m_window.ClearMessages();
}

void RecordingClient::Add(TextKind kind, const char* text) {
    std::lock_guard lock(m_mutex);
    // A null text is recorded as an empty string.
    m_texts.push_back({kind, text ? text : ""});
}

}  // namespace quor::host
