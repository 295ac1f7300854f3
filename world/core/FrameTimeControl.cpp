/*
 * Keeps one process-wide frame rate and speed and derives the milliseconds each frame step adds.
 * The free functions read that step, unless a ScopedFrameStep on the same thread overrides it.
 * HandFrameTimeControlToClient gives the singleton to the host client once per distinct client.
 */
#include "world/core/FrameTimeControl.h"

#include <cmath>
#include <mutex>

#include "platform/host/IClient.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"

namespace quor {

FrameTimeControl& FrameTimeControl::Instance() {
    static FrameTimeControl control;
    return control;
}

void FrameTimeControl::Recompute() {
    const int rate = m_rate.load();
    // Speed 1 at rate 30 gives 33.33 ms. A rate of 0 counts as 60, so speed 1 then gives 16.67 ms,
    // and speed 0 gives 0 ms.
    m_msPerFrame = static_cast<double>(m_speed.load()) * 1000.0 / static_cast<double>(rate == 0 ? 60 : rate);
}

int FrameTimeControl::SetFrameRate(int rate) {
    m_rate = rate;
    Recompute();
    return rate;
}

// The return value is the current frame rate, not the speed.
int FrameTimeControl::SetSpeed(float speed) {
    // Every clock adds this step: one that is not finite would leave them all there for good.
    if (!std::isfinite(speed)) return m_rate.load();
    m_speed = speed;
    Recompute();
    return m_rate.load();
}

void FrameTimeControl::Reset() {
    m_rate = 0;
    m_speed = 0.0f;
    m_msPerFrame = 0.0;
    // After a Reset the standing-clock warning can be logged again.
    m_standingWarned = false;
}

void FrameTimeControl::NoteStandingClock() {
    // The relaxed load skips the exchange once warned, and the exchange lets only one thread log.
    if (m_standingWarned.load(std::memory_order_relaxed) || m_standingWarned.exchange(true)) return;
    LogWarning("Frame-time speed is 0: animations and effects stand still until the host sets it "
               "(IFrameTimeControl::SetSpeed, 1 for real time)");
}

namespace {
// Negative: no scope open.
thread_local double t_scopedStep = -1.0;
}  // namespace

int GetFrameRate() { return FrameTimeControl::Instance().FrameRate(); }
double GetFrameMilliseconds() {
    return t_scopedStep >= 0.0 ? t_scopedStep : FrameTimeControl::Instance().FrameMilliseconds();
}

ScopedFrameStep::ScopedFrameStep(double milliseconds) : m_saved(t_scopedStep) {
    // The previous value is saved so scopes nest. A negative request becomes 0, which still counts
    // as an open scope.
    t_scopedStep = milliseconds >= 0.0 ? milliseconds : 0.0;
}

ScopedFrameStep::~ScopedFrameStep() { t_scopedStep = m_saved; }

namespace {
std::mutex g_handOverMutex;
std::atomic<client::IClient*> g_handedTo{nullptr};
}  // namespace

void HandFrameTimeControlToClient() {
    client::IClient* client = Interfaces().client;
    // The unlocked check skips the common case, and the check under the mutex keeps two threads
    // from handing over to the same client twice.
    if (!client || client == g_handedTo.load()) return;
    std::lock_guard lock(g_handOverMutex);
    if (client == g_handedTo.load()) return;
    g_handedTo = client;
    client->SetFrameTimeControl(&FrameTimeControl::Instance());
}

// After this, the next hand-over call gives the control to the same client again.
void ForgetFrameTimeHandOver() { g_handedTo = nullptr; }

}  // namespace quor
