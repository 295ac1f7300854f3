/*
 * Holds one process-wide overlay batch: an effect, a fixed run of slots each pairing a material
 * with a renderable, a CPU vertex array wrapped by a vertex buffer, and a small queue of
 * label-relative vertices. Create builds all of it and Release frees it and resets the counters. A
 * pass starts with BeginPass and each label with BeginLabel, after which AddVertex fills the queue
 * and SetTexture binds the current slot's texture. WriteQueued then copies the queue into the
 * array at vertexBase, and DrawQueued submits that range with the current slot and advances both.
 */
#include "world/fx/QuadBatch.h"

#include <cmath>
#include <memory>
#include <vector>

#include "platform/host/IMaterial.h"
#include "platform/host/IRenderer.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"

namespace quor::world {

namespace {

// May give null; every caller checks, and Release still clears its state without a renderer.
render::IRenderer* Renderer() { return Interfaces().renderer; }

// DrawQueued moves to a new slot after each submit, so a later SetTexture reaches a different
// material from the one an earlier flush used.
struct Slot {
    render::IMaterial* material = nullptr;  // guard: owned (released at shutdown)
    render::IRenderable* renderable = nullptr;  // guard: owned (released at shutdown)
};

// currentSlot indexes slots, vertexBase is the first unwritten index of vertices, and queuedCount
// counts the used entries of queued.
struct State {
    render::IEffect* effect = nullptr;  // guard: owned (released at shutdown)
    std::vector<Slot> slots;
    render::IVertexBuffer* buffer = nullptr;  // guard: owned (released at shutdown)
    std::unique_ptr<QuadVertex[]> vertices;
    int currentSlot = 0;
    int vertexBase = 0;
    int queuedCount = 0;
    QueuedVertex queued[QuadBatch::kQueue] = {};
};
State g_state;

}  // namespace

void QuadBatch::Create() {
    render::IRenderer* renderer = Renderer();
    // A non-null buffer marks a finished Create, so a second call does nothing.
    if (!renderer || g_state.buffer) return;
    g_state.effect = renderer->LoadEffect("res/effect/AlphaClip.fx", "Common");
    // Without the effect no slot could draw: no batch, and the labels' flushes draw nothing.
    if (!g_state.effect) return;
    // Slots are kept even when a material or renderable comes back null; SetTexture and DrawQueued
    // skip those.
    g_state.slots.resize(kSlots);
    for (Slot& slot : g_state.slots) {
        slot.material = renderer->CreateMaterial(g_state.effect);
        slot.renderable = renderer->CreateRenderable(g_state.effect);
        if (slot.renderable) slot.renderable->SetMaterial(slot.material);
    }
    // A failed allocation leaves buffer null, so IsCreated stays false and WriteQueued refuses
    // every label.
    g_state.vertices.reset(new (std::nothrow) QuadVertex[kVertices]);
    if (g_state.vertices)
        g_state.buffer = renderer->CreateArrayVertexBuffer("PrimitivesVertex", 0x144, sizeof(QuadVertex),
                                                           g_state.vertices.get(), kVertices);
    g_state.currentSlot = g_state.vertexBase = g_state.queuedCount = 0;
}

// Clears every pointer and counter even without a renderer, so Create can run again afterwards.
void QuadBatch::Release() {
    render::IRenderer* renderer = Renderer();
    if (renderer) {
        if (g_state.buffer) renderer->ReleaseVertexBuffer(g_state.buffer);
        for (Slot& slot : g_state.slots) {
            if (slot.material) renderer->ReleaseMaterial(slot.material);
            if (slot.renderable) renderer->ReleaseRenderable(slot.renderable);
        }
        if (g_state.effect) renderer->ReleaseEffect(g_state.effect);
    }
    g_state.buffer = nullptr;
    g_state.effect = nullptr;
    g_state.slots.clear();
    g_state.vertices.reset();
    g_state.currentSlot = g_state.vertexBase = g_state.queuedCount = 0;
}

bool QuadBatch::IsCreated() { return g_state.buffer != nullptr; }

void QuadBatch::SetTexture(render::ITexture* texture) {
    if (g_state.currentSlot >= kSlots) {
        LogError("cur_rx_id out of max");
        return;
    }
    // slots is empty when Create stopped early or was never called.
    if (std::size_t(g_state.currentSlot) < g_state.slots.size())
        if (render::IMaterial* material = g_state.slots[std::size_t(g_state.currentSlot)].material)
            material->SetTexture("Tex0", texture);
}

void QuadBatch::AddVertex(float x, float y, float u, float v, std::uint32_t colour) {
    if (g_state.queuedCount >= kQueue) return;
    g_state.queued[g_state.queuedCount++] = QueuedVertex{x, y, 0.5f, u, v, colour};
}

void QuadBatch::BeginPass() { g_state.currentSlot = g_state.vertexBase = 0; }
void QuadBatch::BeginLabel() { g_state.queuedCount = 0; }

bool QuadBatch::WriteQueued(float left, float top, float depth) {
    // The test uses >=, so the array's last entry is never filled: with vertexBase 99000, 1000
    // queued vertices are refused and 999 accepted. On refusal neither the queue nor vertexBase
    // changes.
    if (!g_state.vertices || g_state.vertexBase + g_state.queuedCount >= kVertices) return false;
    // The origin is truncated toward zero (left 10.7 gives 10, -3.4 gives -3), so the queued
    // offsets are placed from a whole-number point. The queued z of 0.5 is replaced by depth.
    const float x0 = std::trunc(left), y0 = std::trunc(top);
    QuadVertex* __restrict out = g_state.vertices.get() + g_state.vertexBase;
    const QueuedVertex* __restrict in = g_state.queued;
    const int count = g_state.queuedCount;
    for (int i = 0; i < count; ++i) {
        out[i].x = x0 + in[i].x;
        out[i].y = y0 + in[i].y;
        out[i].z = depth;
        out[i].rhw = 1.0f;
        out[i].colour = in[i].colour;
        out[i].u = in[i].u;
        out[i].v = in[i].v;
    }
    return true;
}

void QuadBatch::DrawQueued() {
    // Past the last slot it returns before advancing, so vertexBase and the queue stay as they
    // were.
    if (g_state.currentSlot >= kSlots || std::size_t(g_state.currentSlot) >= g_state.slots.size()) return;
    render::IRenderable* renderable = g_state.slots[std::size_t(g_state.currentSlot)].renderable;
    render::IRenderer* renderer = Renderer();
    if (renderable && renderer) {
        render::DrawRange range;
        range.firstVertex = std::uint32_t(g_state.vertexBase);
        // The range is a triangle list: 6 queued vertices give 2 triangles, and a remainder short
        // of three makes no triangle.
        range.primitiveCount = std::uint32_t(g_state.queuedCount / 3);
        range.vertexCount = std::uint32_t(g_state.queuedCount);
        renderable->SetDrawRecord(g_state.buffer, &range, 1);
        renderer->SubmitRenderable(renderable, -1);
    }
    // The slot and array space are used up even when a null renderable or renderer meant nothing
    // was submitted.
    g_state.vertexBase += g_state.queuedCount;
    g_state.currentSlot += 1;
    g_state.queuedCount = 0;
}

int QuadBatch::CurrentSlot() { return g_state.currentSlot; }
int QuadBatch::VertexBase() { return g_state.vertexBase; }
int QuadBatch::QueuedCount() { return g_state.queuedCount; }
const QuadVertex* QuadBatch::Vertices() { return g_state.vertices.get(); }
const QueuedVertex* QuadBatch::Queued() { return g_state.queued; }
// Out-of-range indices, negative ones included, give null rather than touching slots.
render::IRenderable* QuadBatch::SlotRenderable(int slot) {
    return slot >= 0 && std::size_t(slot) < g_state.slots.size() ? g_state.slots[std::size_t(slot)].renderable
                                                                  : nullptr;
}
render::IMaterial* QuadBatch::SlotMaterial(int slot) {
    return slot >= 0 && std::size_t(slot) < g_state.slots.size() ? g_state.slots[std::size_t(slot)].material
                                                                  : nullptr;
}
render::IVertexBuffer* QuadBatch::Buffer() { return g_state.buffer; }

}  // namespace quor::world
