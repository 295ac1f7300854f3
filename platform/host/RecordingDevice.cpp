/*
 * Records each device call in a bounded list of recent calls and keeps the registered device
 * callbacks. A test can signal a device loss or a reset to every callback. One mutex guards the
 * calls and the callbacks, but the CPU device itself is used outside it.
 */
#include "platform/host/RecordingDevice.h"

#include <algorithm>

#include "platform/host/IDeviceCallback.h"

namespace quor::host {

bool RecordingDevice::IsDeviceLost() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.emplace_back("IsDeviceLost");
    }
    // The device is asked outside the lock, and any result other than D3D_OK counts as lost.
    return m_direct3d.TestCooperativeLevel() != d3d9::D3D_OK;
}

void* RecordingDevice::GetDevice() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.emplace_back("GetDevice");
    return &m_direct3d;
}

void RecordingDevice::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void RecordingDevice::SetRecordLimit(std::size_t limit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.SetLimit(limit);
}

void RecordingDevice::AddDeviceCallback(render::IDeviceCallback* callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.emplace_back("AddDeviceCallback");
    // A null callback is recorded as a call but not kept. The same callback added twice is kept
    // twice, and each Remove takes out only the first match.
    if (callback) m_callbacks.push_back(callback);
}

void RecordingDevice::RemoveDeviceCallback(render::IDeviceCallback* callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.emplace_back("RemoveDeviceCallback");
    auto it = std::find(m_callbacks.begin(), m_callbacks.end(), callback);
    if (it != m_callbacks.end()) m_callbacks.erase(it);
}

void RecordingDevice::SignalLost() {
    std::vector<render::IDeviceCallback*> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is copied, so callbacks run without the lock and may add or remove callbacks
        // meanwhile; one removed during a signal still gets that signal.
        callbacks = m_callbacks;
    }
    for (render::IDeviceCallback* c : callbacks) c->OnDeviceLost();
}

void RecordingDevice::SignalReset() {
    std::vector<render::IDeviceCallback*> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callbacks = m_callbacks;
    }
    for (render::IDeviceCallback* c : callbacks) c->OnDeviceReset();
}

int RecordingDevice::CallbackCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_callbacks.size());
}

std::vector<std::string> RecordingDevice::Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.Items();
}

std::uint64_t RecordingDevice::CallCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts every call since the last ClearCalls, including those the limit has dropped.
    return m_calls.Total();
}

}  // namespace quor::host
