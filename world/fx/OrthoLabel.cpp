/*
 * Keeps GUI windows pinned to model sockets and draws them. Each RenderAll drops labels whose
 * linked object is gone and skips those not yet placed. It projects each remaining socket to a
 * screen point and a depth, and asks the GUI to draw the window if it overlaps the back buffer.
 * m_current marks the label that the overlay calls (size, texture, quads, flush) apply to; it is
 * set label by label in the draw loop and cleared whenever that label is freed. Cursor positions
 * are stored relative to each label's top-left corner, and a hit test sorts the labels by depth
 * and takes the first one the GUI reports hit.
 */
#include "world/fx/OrthoLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/host/ICEGUI.h"
#include "platform/host/IRenderer.h"
#include "platform/win32/CriticalSection.h"
#include "world/core/Camera.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/ObjectIdMap.h"
#include "world/core/TextNumber.h"
#include "world/core/math/Matrix.h"
#include "world/fx/QuadBatch.h"
#include "world/mesh/ModelBase.h"

namespace quor::world {

namespace {
// Refreshed from the back buffer at the start of each RenderAll; 0 until the first one.
int g_screenWidth = 0;
int g_screenHeight = 0;
}  // namespace

// With skip set, the queued quads are left undrawn.
void OrthoLabel::FlushBatch(bool skip) {
    if (!skip) QuadBatch::DrawQueued();
}

OrthoLabelList::~OrthoLabelList() { Clear(); }

int OrthoLabelList::ScreenWidth() { return g_screenWidth; }
int OrthoLabelList::ScreenHeight() { return g_screenHeight; }

OrthoLabel* OrthoLabelList::AddLabel(const char* windowName, IModel* model, const ObjectLink& link,
                                     const char* socketName, IScene* scene) {
    // A model another scene has yet to place is read nothing of before it is. Looked up before
    // the list's lock: a release by identifier holds the map's lock while it drops labels.
    ObjectLink read = link;
    if (model && read.Get()) model->FindSocket(socketName ? socketName : "");
    std::lock_guard<std::mutex> lock(m_lock);
    // The list owns the label; the returned pointer holds until DeleteLabel or Clear frees it.
    auto* label = new OrthoLabel;
    m_labels.push_back(label);
    label->model = model;
    label->link = link;
    label->scene = scene;
    label->list = this;
    label->socketName = socketName ? socketName : "";
    label->windowName = windowName ? windowName : "";
    return label;
}

// Callers hold m_lock and pass an index within range.
void OrthoLabelList::DeleteLabel(std::size_t index) {
    OrthoLabel* label = m_labels[index];
    // Overlay calls after this must not reach the freed label.
    if (m_current == label) m_current = nullptr;
    m_labels.erase(m_labels.begin() + std::ptrdiff_t(index));
    delete label;
}

void OrthoLabelList::RemoveLabel(const char* windowName, IModel* model, const char* socketName) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string window = windowName ? windowName : "";
    const std::string socket = socketName ? socketName : "";
    // Only the first label matching all three keys is removed; null names compare as empty.
    for (std::size_t i = 0; i < m_labels.size(); ++i) {
        const OrthoLabel* l = m_labels[i];
        if (l->socketName == socket && l->windowName == window && l->model == model) {
            DeleteLabel(i);
            return;
        }
    }
}

void OrthoLabelList::RemoveModelLabels(const IModel* model) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Walked backwards, so an erase never shifts a label that is still to be checked.
    for (std::size_t i = m_labels.size(); i-- > 0;)
        if (m_labels[i]->model == model) DeleteLabel(i);
}

void OrthoLabelList::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Labels are freed directly rather than through DeleteLabel, so m_current is cleared
    // afterwards.
    for (OrthoLabel* label : m_labels) delete label;
    m_labels.clear();
    m_current = nullptr;
}

void OrthoLabelList::RenderAll(Camera* camera) {
    // Without a renderer, the last known screen size stays.
    if (render::IRenderer* renderer = Interfaces().renderer) renderer->GetBackBufferSize(&g_screenWidth, &g_screenHeight);
    // Labels whose model another scene has let go leave before the pass reads any; those whose
    // model another scene has yet to place wait. The identifier map's lock is taken before the
    // list's, as a release by identifier takes them.
    std::unique_lock<std::mutex> lock(m_lock, std::defer_lock);
    std::vector<const OrthoLabel*> awaiting;
    {
        win32::CriticalSectionLock ids(ObjectIdMap::Instance().Lock());
        lock.lock();
        // Backwards for the same erase reason; labels with no model are kept here and skipped when
        // drawing.
        for (std::size_t i = m_labels.size(); i-- > 0;) {
            if (!m_labels[i]->model) continue;
            if (m_labels[i]->link.Gone())
                DeleteLabel(i);
            else if (!m_labels[i]->link.Get())
                awaiting.push_back(m_labels[i]);
        }
    }
    QuadBatch::BeginPass();
    client::ICEGUI* gui = Interfaces().gui;
    // The list lock is still held: the unique_lock lives to the end of the function, so the GUI
    // draws run under it.
    for (OrthoLabel* label : m_labels) {
        // Set before the skip checks, so m_current and the batch's label start follow every label,
        // drawn or not.
        m_current = label;
        QuadBatch::BeginLabel();
        if (!label->model || !camera) continue;
        if (std::find(awaiting.begin(), awaiting.end(), label) != awaiting.end()) continue;
        Matrix socket;
        const int index = label->model->FindSocket(label->socketName.c_str());
        // Without the socket there is no anchor: the label is not drawn.
        if (index < 0 || !label->model->GetSocketWorldMatrix(index, socket)) continue;
        // The socket's row 3 is its world position.
        const Vec3 anchor(socket(3, 0), socket(3, 1), socket(3, 2));
        float screen[2] = {0, 0};
        float unused = 0;
        camera->WorldToScreen(anchor, screen, &unused);
        label->x = screen[0];
        label->y = screen[1];
        // Clip-space z over w, which HitTest sorts by.
        label->depth = ProjectToScreen(anchor.x, anchor.y, anchor.z, camera);
        if (gui && IsOnScreen(label->x, label->y, label->width, label->height, g_screenWidth, g_screenHeight))
            gui->DrawWindow(label->windowName.c_str());
    }
}

bool OrthoLabelList::IsOnScreen(float x, float y, int width, int height, int screenWidth, int screenHeight) {
    // Halved as an integer, so a width of 41 gives 20. The window spans x±half across and y-height
    // to y down: at x=810 with width 40 on an 800-wide screen, 790 ≤ 800 keeps it on screen.
    const float halfWidth = static_cast<float>(width / 2);
    return y - static_cast<float>(height) <= static_cast<float>(screenHeight) &&
           x - halfWidth <= static_cast<float>(screenWidth) && x + halfWidth >= 0.0f && y >= 0.0f;
}

void OrthoLabelList::SetOverlaySize(int width, int height) {
    if (!m_current) return;
    // A negative size becomes 200.
    m_current->width = width < 0 ? 200 : width;
    m_current->height = height < 0 ? 200 : height;
}

void OrthoLabelList::SetQuadTexture(render::ITexture* texture) {
    if (m_current) QuadBatch::SetTexture(texture);
}

void OrthoLabelList::AddQuad(float x, float y, float u, float v, std::uint32_t colour) {
    if (m_current) QuadBatch::AddVertex(x, y, u, v, colour);
}

void OrthoLabelList::FlushQuads() {
    if (m_current) FlushOverlay(m_current);
}

void OrthoLabelList::FlushOverlay(OrthoLabel* label) {
    // The same top-left corner that SetCursorPosition measures from.
    const float left = label->x - static_cast<float>(label->width / 2);
    const float top = label->y - static_cast<float>(label->height);
    // Nothing is drawn when no queued quads are written.
    if (!QuadBatch::WriteQueued(left, top, label->depth)) return;
    label->FlushBatch(false);
}

bool OrthoLabelList::SetCursorPosition(int x, int y) {
    // Saturated, and 0 for a non-number: a label's place comes from a camera and a model the
    // host may have put anywhere.
    for (OrthoLabel* label : m_labels) {
        label->cursorX = TruncateToInt(static_cast<float>(x) - (label->x - static_cast<float>(label->width / 2)));
        label->cursorY = TruncateToInt(static_cast<float>(y) - (label->y - static_cast<float>(label->height)));
    }
    return false;
}

bool OrthoLabelList::HitTest(int, int) {
    // Nearest first; labels of equal depth keep their order.
    const std::size_t n = m_labels.size();
    // A bubble sort by ascending depth, done in place, so the new order persists into later draws
    // and overlay calls.
    for (std::size_t pass = 0; pass + 1 < n; ++pass)
        for (std::size_t i = 0; i + 1 < n - pass; ++i)
            if (m_labels[i + 1]->depth < m_labels[i]->depth) std::swap(m_labels[i], m_labels[i + 1]);
    client::ICEGUI* gui = Interfaces().gui;
    if (!gui) return false;
    for (std::size_t i = 0; i < n; ++i) {
        OrthoLabel* l = m_labels[i];
        // The first label the GUI reports as hit wins.
        if (gui->HitTest(l->windowName.c_str(), l->cursorX, l->cursorY, l->x, l->y)) {
            LogInfo("click item[%d] = %f (%s)", static_cast<int>(i), static_cast<double>(l->depth),
                    l->windowName.c_str());
            return true;
        }
    }
    return false;
}

// Returns 0 with no camera, no projection parameters, or a clip w of zero.
float ProjectToScreen(float x, float y, float z, Camera* camera) {
    if (!camera) return 0.0f;
    const Vec4 point(x, y, z, 1.0f);
    Vec4 view;
    Vec4Transform(point, camera->GetViewMatrix(), view);
    const float* p = camera->GetParam13();
    if (!p) return 0.0f;
    Matrix projection;
    // The camera's 16 parameters are read as the projection matrix.
    for (int i = 0; i < 16; ++i) projection.m[i] = p[i];
    Vec4 clip;
    Vec4Transform(view, projection, clip);
    return clip.w == 0.0f ? 0.0f : clip.z / clip.w;
}

float PointPlaneDistance(const Vec3& p, const float* plane) {
    // For example, the plane (0,1,0,5) and a point at y=7 give 2; results within 0.00001 of zero
    // become 0.
    const float d = plane[0] * p.x + plane[1] * p.y + plane[2] * p.z - plane[3];
    return d > -0.00001f && d < 0.00001f ? 0.0f : d;
}

bool PlaneFromPoints(const Vec3& p0, const Vec3& p1, const Vec3& p2, float* out) {
    // Both slopes divide by these differences, so shared y or z returns false and leaves out
    // unwritten.
    if (p1.y == p0.y || p1.z == p0.z) return false;
    out[0] = 1.0f;
    out[1] = (p1.x - p0.x) / (p1.y - p0.y);
    out[2] = (p1.x - p0.x) / (p1.z - p0.z);
    out[3] = out[1] * p2.y + p2.x + out[2] * p2.z;
    return true;
}

}  // namespace quor::world
