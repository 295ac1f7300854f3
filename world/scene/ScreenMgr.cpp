/*
 * Streams a 2D scene's ground as a grid of square blocks plus layer and mask records. Init builds
 * one screen-space quad and one LayerRecord per block, then appends records read from mask.txt, so
 * record i and block i match for every block index. SetViewPosition moves the view, rebuilds the
 * view and preload rectangles and the visible block range, and moves the quads. Each Update
 * releases idle blocks, asks the loader for records near the view, installs finished jobs when the
 * loader is not busy, and draws the visible blocks whose textures are ready. Two cursors spread
 * the release and request scans over several frames.
 */
#include "world/scene/ScreenMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/Texture.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/IResFileSystem.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Messages.h"
#include "world/core/IPicture.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/fx/Picture.h"
#include "world/scene/GroundRects.h"
#include "world/scene/MaskList.h"
#include "world/scene/Scene2D.h"
#include "world/scene/SceneRegistry.h"

namespace quor::world {

namespace {

constexpr std::uint32_t kScreenQuadFormat = 0x144;  // XYZRHW | DIFFUSE | TEX1
using ground::kIdleMs;
using ground::RectsMeet;
// Records or blocks looked at per call once the first pass is over; the first pass scans every
// record in one call.
constexpr int kScanPerFrame = 8;
// Longest block directory Init accepts, in characters, not counting the terminator.
constexpr std::size_t kMaxBlockDir = 255;
const float kFullUv[4] = {0, 0, 1, 1};

// Passes the four floats starting at left to helpers that read a rectangle as four consecutive
// values.
const float* RectOf(const LayerRecord& r) { return &r.left; }

// Both sizes stay 0 when there is no renderer.
void ViewportSize(int& w, int& h) {
    w = h = 0;
    if (render::IRenderer* renderer = Interfaces().renderer) renderer->GetViewportSize(&w, &h);
}

}  // namespace

// The viewport size, asked of the renderer when first needed: a request scan over blocks alone
// needs none, and the query locks the renderer.
struct ScreenMgr::LazyViewport {
    int w = 0, h = 0;
    bool read = false;
    void Read() {
        // read is set even when no renderer answered, so each LazyViewport queries at most once.
        if (!read) ViewportSize(w, h);
        read = true;
    }
};

namespace {

// trunc(value) clamped into [lo, hi] without leaving int range for huge or NaN values.
int TruncClamp(float value, int lo, int hi) {
    // The negated tests send NaN to lo. Examples with lo 0 and hi 10: NaN gives 0, -2.7 gives 0,
    // 1e20 gives 10, 3.9 gives 3.
    if (!(value > float(lo))) return lo;
    if (!(value < float(hi))) return hi;
    return int(value);
}

}  // namespace

// textureHandle follows the texture's surface; readiness checks and unloading use the handle.
void GroundBlock::SetTexture(render::ITexture* t) {
    texture = t;
    textureHandle = t ? t->GetSurface() : nullptr;
}

ScreenMgr::ScreenMgr(Scene2D* scene, bool inlineLoader)
    : m_scene(scene), m_loader(std::make_unique<GroundTextureLoader>(inlineLoader)) {}

// The loader is drained and its queue cancelled before ClearMap frees the blocks and layers; it is
// stopped and destroyed only after that.
ScreenMgr::~ScreenMgr() {
    // An inline loader's batch runs only when its driver says so: nothing to wait for.
    m_loader->WaitIdle();
    render::IRenderer* renderer = Interfaces().renderer;
    if (renderer) renderer->FlushTextureCache();
    m_loader->CancelAllNoWait();
    ClearMap();
    m_loader->Stop();
    m_loader.reset();
}

// Clearing readiness also zeroes the first-pass job count, so the next RequestLoads scans every
// record again.
void ScreenMgr::SetReady(bool ready) {
    m_firstPassDone = ready;
    if (!ready) m_firstPassJobs = 0;
}

void ScreenMgr::GetMapSize(int* width, int* height) {
    if (width) *width = m_mapWidth;
    if (height) *height = m_mapHeight;
}

// Counts blocks that hold a texture, whether it has finished uploading or not.
int ScreenMgr::ResidentBlocks() const {
    return int(std::count_if(m_blocks.begin(), m_blocks.end(), [](const GroundBlock& b) { return b.texture; }));
}

// --- Init -------------------------------------------------------------------------------------

void ScreenMgr::ClearMap() {
    DeleteLayersAndMasks();
    ReleaseBlocks();
}

// The previous map is dropped before the arguments are checked, so a refused call still leaves an
// empty map.
bool ScreenMgr::Init(const char* blockDir, const int* size) {
    render::IRenderer* renderer = Interfaces().renderer;
    if (renderer) renderer->FlushTextureCache();
    m_loader->CancelAll();
    m_firstPassJobs = 0;
    ClearMap();
    m_releaseCursor = m_requestCursor = 0;
    m_quadsPlaced = false;

    if (!blockDir || !size) {
        LogError("ScreenMgr: no block directory or map size");
        return false;
    }
    if (std::strlen(blockDir) > kMaxBlockDir) {
        LogError("ScreenMgr: block directory longer than %zu characters", kMaxBlockDir);
        return false;
    }
    const int width = size[0], height = size[1];
    // The division rounds up and is done in 64 bits, so INT_MAX cannot overflow; for a side s, a
    // width of 2s+1 gives 3 columns. A negative size becomes -1 and is refused below.
    const std::int64_t cols = width < 0 ? -1 : (std::int64_t(width) + kBlockSide - 1) / kBlockSide;
    const std::int64_t rows = height < 0 ? -1 : (std::int64_t(height) + kBlockSide - 1) / kBlockSide;
    // The product is checked before reserving. A 0 x 0 map is accepted and has no blocks.
    if (cols < 0 || rows < 0 || cols * rows > kMaxBlocks) {
        LogError("ScreenMgr: map size %d x %d refused", width, height);
        return false;
    }
    m_mapWidth = width;
    m_mapHeight = height;
    m_blockDir = blockDir;
    m_cols = int(cols);
    m_rows = int(rows);
    m_blocks.reserve(std::size_t(cols * rows));
    m_records.reserve(std::size_t(cols * rows));

    // lastUsed starts at Init time and is refreshed only when the block is drawn.
    const std::uint32_t now = win32::timeGetTime();
    // "<dir>\map_<row>_<column>", the numbers written without a format parse: a map may have
    // thousands of blocks.
    const std::string prefix = std::string(blockDir) + "\\map_";
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_cols; ++c) {
            const float rect[4] = {float(kBlockSide * c), float(kBlockSide * r), float(kBlockSide * (c + 1)),
                                   float(kBlockSide * (r + 1))};
            GroundBlock block;
            // A block without a renderer, or whose primitive failed, still gets its record, but it
            // is never moved or drawn.
            block.quad = renderer ? renderer->CreatePrimitive(7, kScreenQuadFormat) : nullptr;
            if (block.quad) {
                block.quad->SetVertexCount(1, -1, 0, 1);
                // The quad starts at the block's map rectangle with no view offset, and quadRect
                // records it for UpdateBlockQuads' equality test.
                block.quad->DrawEx(0, rect, 0, kFullUv);
                std::copy(rect, rect + 4, block.quadRect);
                block.quad->SetEffect(Picture::SharedMaterial());
            }
            block.lastUsed = now;
            LayerRecord& record = m_records.emplace_back();
            record.name.reserve(prefix.size() + 24);
            record.name = prefix;
            record.name += std::to_string(r);
            record.name += '_';
            record.name += std::to_string(c);
            record.left = rect[0], record.top = rect[1], record.right = rect[2], record.bottom = rect[3];
            record.type = LayerRecord::kBlock;
            // index is row-major and matches the block's place in m_blocks: row 2, column 3 of a
            // 10-column map is 23.
            record.index = r * m_cols + c;
            if (block.quad) block.quad->SetTexture(0, nullptr);
            m_blocks.push_back(block);
        }
    }
    // Mask records are appended after every block record, which keeps record i and block i paired
    // for each block.
    ReadMaskList();
    return true;
}

void ScreenMgr::ReadMaskList() {
    common::IResFileSystem* files = Interfaces().resFileSystem;
    if (!files) return;
    // "mask.txt" lies beside the block directory, in its parent.
    char full[1024] = {};
    // The last byte is set to 0 so the buffer stays terminated even if MakeFullPath filled it.
    files->MakeFullPath(m_blockDir.c_str(), full, sizeof full);
    full[sizeof full - 1] = 0;
    std::string path = full;
    // For example, "root\town\blocks" gives "root\town\mask.txt"; a path with no backslash reads
    // no mask list.
    const std::size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return;
    path = path.substr(0, slash + 1) + "mask.txt";
    common::IResFile* file = files->OpenFile(path.c_str(), 0);
    if (!file) {
        if (render::IRenderer* renderer = Interfaces().renderer) renderer->FlushTextureCache();
        return;
    }
    m_loader->Submit(true);
    const std::uint8_t* data = file->GetData();
    const std::vector<MaskListEntry> entries =
        data ? ParseMaskList(reinterpret_cast<const char*>(data), file->GetSize()) : std::vector<MaskListEntry>{};
    file->Close();
    for (const MaskListEntry& e : entries) {
        LayerRecord& record = m_records.emplace_back();
        record.name = e.name;
        record.left = float(e.x);
        record.top = float(e.y);
        // The sums are done in 64 bits so x + width cannot overflow int before conversion.
        record.right = float(std::int64_t(e.x) + e.width);
        record.bottom = float(std::int64_t(e.y) + e.height);
        record.type = e.type;
        // -1 marks a record with no block; only block records carry a block index into their jobs.
        record.index = -1;
    }
    if (render::IRenderer* renderer = Interfaces().renderer) renderer->FlushTextureCache();
}

// --- view -------------------------------------------------------------------------------------

void ScreenMgr::SetViewPosition(const float* pos) {
    if (!pos) return;
    int w = 0, h = 0;
    ViewportSize(w, h);
    // Each scroll offset moves by the view's change times its layer's factor, so a factor of 0.5
    // moves that layer half as far as the view.
    const float dx = pos[0] - m_viewPos[0], dy = pos[1] - m_viewPos[1];
    m_backScroll[0] += dx * m_backFactor[0];
    m_backScroll[1] += dy * m_backFactor[1];
    m_frontScroll[0] += dx * m_frontFactor[0];
    m_frontScroll[1] += dy * m_frontFactor[1];
    m_viewPos[0] = pos[0];
    m_viewPos[1] = pos[1];
    // The view rectangle uses the absolute position: a view at (-300, -200) on an 800 x 600
    // viewport covers (300, 200)-(1100, 800).
    const float ax = std::fabs(pos[0]), ay = std::fabs(pos[1]);
    m_viewRect[0] = ax;
    m_viewRect[1] = ay;
    m_viewRect[2] = ax + float(w);
    m_viewRect[3] = ay + float(h);
    // The margin is 128 on each side until the first RequestLoads widens it; after that it is a
    // full viewport width sideways and half a height up and down.
    const float mx = m_wideMargin ? float(w) : 128.0f;
    const float my = m_wideMargin ? float(h / 2) : 128.0f;
    m_preloadRect[0] = m_viewRect[0] - mx;
    m_preloadRect[1] = m_viewRect[1] - my;
    m_preloadRect[2] = m_viewRect[2] + mx;
    m_preloadRect[3] = m_viewRect[3] + my;
    MoveWaterWithView();
    UpdateVisibleRange(w, h);
    UpdateBlockQuads();
}

void ScreenMgr::UpdateBlocks() {
    int w = 0, h = 0;
    ViewportSize(w, h);
    UpdateVisibleRange(w, h);
    UpdateBlockQuads();
}

// When zoomed in by a factor f > 1, the range reaches (f - 1) viewport sizes further right and
// down.
void ScreenMgr::UpdateVisibleRange(int w, int h) {
    bool zoom = false;
    float factor = 1.0f;
    if (m_scene) m_scene->GetZoom(&zoom, &factor);
    float ex = 0, ey = 0;
    if (zoom && factor > 1.0f) {
        ex = (factor - 1.0f) * float(w);
        ey = (factor - 1.0f) * float(h);
    }
    const float vx = m_viewPos[0], vy = m_viewPos[1];
    const float side = float(kBlockSide);
    // Example with a side of 256, view x -1000, width 800 and no zoom: the first column is
    // trunc(1000/256 - 1) = 2 and the last is trunc(1800/256 + 1) = 8, capped at m_cols - 1.
    m_visibleRange[0] = TruncClamp(-vx / side - 1.0f, 0, std::max(m_cols, 0));
    m_visibleRange[1] = TruncClamp(-vy / side - 1.0f, 0, std::max(m_rows, 0));
    // An empty grid gives -1 as the last index, so the block loops here and in Update run no
    // iteration.
    m_visibleRange[2] = TruncClamp((float(w) - vx + ex) / side + 1.0f, -1, m_cols - 1);
    m_visibleRange[3] = TruncClamp((float(h) - vy + ey) / side + 1.0f, -1, m_rows - 1);
}

void ScreenMgr::UpdateBlockQuads() {
    const float vx = m_viewPos[0], vy = m_viewPos[1];
    // The scene moves the view and then updates the blocks again: the second pass of a frame
    // (and every pass of a still view) would give each quad the rectangle it already has.
    const int* range = m_visibleRange;
    if (m_quadsPlaced && vx == m_quadsView[0] && vy == m_quadsView[1] && range[0] == m_quadsRange[0] &&
        range[1] == m_quadsRange[1] && range[2] == m_quadsRange[2] && range[3] == m_quadsRange[3])
        return;
    for (int r = m_visibleRange[1]; r >= 0 && r <= m_visibleRange[3]; ++r) {
        for (int c = m_visibleRange[0]; c >= 0 && c <= m_visibleRange[2]; ++c) {
            GroundBlock& block = m_blocks[std::size_t(r) * std::size_t(m_cols) + std::size_t(c)];
            if (!block.quad) continue;
            const float rect[4] = {float(kBlockSide * c) + vx, float(kBlockSide * r) + vy,
                                   float(kBlockSide * (c + 1)) + vx, float(kBlockSide * (r + 1)) + vy};
            // A block back in range after the range alone changed may stand where it is wanted.
            if (std::equal(rect, rect + 4, block.quadRect)) continue;
            // The quad gets its new screen rectangle, and quadRect remembers it for the equality
            // test above.
            block.quad->DrawEx(0, rect, 0, kFullUv);
            std::copy(rect, rect + 4, block.quadRect);
        }
    }
    m_quadsPlaced = true;
    m_quadsView[0] = vx;
    m_quadsView[1] = vy;
    std::copy(m_visibleRange, m_visibleRange + 4, m_quadsRange);
}

// --- the frame --------------------------------------------------------------------------------

void ScreenMgr::Update(const std::vector<PictureBase*>* groundPictures, bool drawWater) {
    render::IRenderer* renderer = Interfaces().renderer;
    // The per-frame counters restart here and are added to m_total at the end of Update.
    m_frame = GroundCounters{};
    m_blocksDrawn = m_waterDrawn = 0;
    // Release runs before requests: a block freed here has its record marked unrequested, so a
    // later scan can ask for it again.
    ReleaseIdleBlocks(m_preloadRect);
    RequestLoads();
    UpdateMasks();
    // Finished jobs are installed, and the next batch submitted, only when the loader is not busy.
    if (!m_loader->IsBusy()) {
        for (const auto& job : m_loader->GetFinishedJobs()) {
            if (!job) {
                win32::OutputDebugStringA("指针为空");
                continue;
            }
            Install(*job);
        }
        m_loader->Submit(true);
    }
    // Back layers are drawn first, then the ground pictures, then the blocks, and water last.
    DrawBackLayers();
    m_firstUpdateDone = true;
    if (groundPictures)
        for (PictureBase* picture : *groundPictures)
            if (picture) picture->Render(true, true);
    const std::uint32_t now = win32::timeGetTime();
    for (int r = m_visibleRange[1]; r >= 0 && r <= m_visibleRange[3]; ++r) {
        for (int c = m_visibleRange[0]; c >= 0 && c <= m_visibleRange[2]; ++c) {
            GroundBlock& block = m_blocks[std::size_t(r) * std::size_t(m_cols) + std::size_t(c)];
            // A texture still uploading is installed but not drawn until it is ready.
            if (!block.texture || !block.quad || !renderer || !renderer->IsTextureReady(block.textureHandle)) continue;
            block.quad->Draw(-1, -1, 3);
            // Drawing refreshes lastUsed, which keeps a visible block from being released as idle.
            block.lastUsed = now;
            ++m_blocksDrawn;
        }
    }
    if (drawWater) DrawWater();
    m_total.requested += m_frame.requested;
    m_total.installed += m_frame.installed;
    m_total.released += m_frame.released;
    m_total.duplicates += m_frame.duplicates;
}

void ScreenMgr::JobDone(GroundLoadJob& job) {
    // The guard keeps a count zeroed by SetReady or Init from going below 0, and clearing
    // firstPass stops a job from being counted down twice.
    if (job.firstPass && m_firstPassJobs > 0) --m_firstPassJobs;
    job.firstPass = false;
}

void ScreenMgr::Install(GroundLoadJob& job) {
    JobDone(job);
    switch (job.kind) {
    case GroundLoadJob::kBlock: {
        if (job.index < 0 || std::size_t(job.index) >= m_blocks.size()) {
            // The job keeps its texture: it goes back with the job.
            win32::OutputDebugStringA("地图容器越界");
            return;
        }
        GroundBlock& block = m_blocks[std::size_t(job.index)];
        // A block that already has a texture keeps it; the job's texture stays with the job and is
        // counted as a duplicate.
        if (block.texture) {
            ++m_frame.duplicates;
            return;
        }
        block.SetTexture(job.texture);
        // Clearing the job's pointers leaves the texture with the block alone.
        job.texture = nullptr;
        job.textureHandle = nullptr;
        if (!block.texture) win32::OutputDebugStringA("mapblock 纹理为空！\n");
        if (block.quad) block.quad->SetTexture(0, block.texture);
        block.loaded = true;
        // The record pointer lets ReleaseIdleBlocks mark this record unrequested when the texture
        // goes.
        block.record = job.record;
        ++m_frame.installed;
        break;
    }
    default:
        InstallLayer(job);
        break;
    }
}

bool ScreenMgr::IsRecordVisible(const LayerRecord& r, float ax, float ay, LazyViewport& viewport,
                                bool needWide) const {
    switch (r.type) {
    case LayerRecord::kBackLayer:
    case LayerRecord::kFrontLayer: {
        // With needWide, layers and masks are not requested until the first RequestLoads has
        // widened the margin.
        if (needWide && !m_wideMargin) return false;
        const float* f = r.type == LayerRecord::kBackLayer ? m_backFactor : m_frontFactor;
        viewport.Read();
        const float w = float(viewport.w), h = float(viewport.h);
        // The area starts at the view scaled by the layer's factor and extends 128 up and left
        // only. With factor 0.5, ax 1000 and w 800, x runs from 372 to 1300.
        const float area[4] = {f[0] * ax - 128.0f, f[1] * ay - 128.0f, f[0] * ax + w, f[1] * ay + h};
        return RectsOverlap(RectOf(r), area);
    }
    case LayerRecord::kMask:
        if (needWide && !m_wideMargin) return false;
        return RectsMeet(RectOf(r), m_preloadRect);
    default:
        return RectsMeet(RectOf(r), m_preloadRect);
    }
}

// Until the first pass is done, a call scans every record; after that it scans eight, continuing
// from where the last call stopped and wrapping to 0.
void ScreenMgr::RequestLoads() {
    LazyViewport viewport;
    const float ax = std::fabs(m_viewPos[0]), ay = std::fabs(m_viewPos[1]);
    const bool firstPass = !m_firstPassDone;
    const std::size_t budget = firstPass ? m_records.size() : std::size_t(kScanPerFrame);
    if (m_requestCursor >= m_records.size()) m_requestCursor = 0;
    for (std::size_t n = 0; n < budget && m_requestCursor < m_records.size(); ++n, ++m_requestCursor) {
        LayerRecord& r = m_records[m_requestCursor];
        // An unrequested record is requested once it comes near the view. A record of unknown
        // type, or a front layer with no name, is only marked requested, so it is not looked at
        // again.
        if (!r.requested) {
            if (!IsRecordVisible(r, ax, ay, viewport, true)) continue;
            std::int32_t kind = -1, index = -1;
            switch (r.type) {
            case LayerRecord::kBlock: kind = GroundLoadJob::kBlock, index = r.index; break;
            case LayerRecord::kMask: kind = GroundLoadJob::kMask; break;
            case LayerRecord::kFrontLayer:
                if (!r.name.empty()) kind = GroundLoadJob::kFrontLayer;
                break;
            case LayerRecord::kBackLayer: kind = GroundLoadJob::kBackLayer; break;
            default: break;
            }
            if (kind >= 0) {
                // left and top are clamped into int range before they go to the job.
                auto job = std::make_unique<GroundLoadJob>(r.name, kind, index, TruncClamp(r.left, INT32_MIN, INT32_MAX),
                                                           TruncClamp(r.top, INT32_MIN, INT32_MAX), &r);
                if (firstPass) {
                    job->firstPass = true;
                    ++m_firstPassJobs;
                }
                m_loader->Add(std::move(job));
                ++m_frame.requested;
            }
            r.requested = true;
            continue;
        }
        // m_firstPassDone becomes true the first time the scan meets a record that was already
        // requested, and that ends the full-length scans.
        if (!m_firstPassDone) {
            win32::OutputDebugStringA("2D场景第一次加载完成！\n");
            m_firstPassDone = true;
        }
        // Only back and front layers that have left their area go to DropLayerOf here; blocks are
        // released through ReleaseIdleBlocks.
        if ((r.type == LayerRecord::kBackLayer || r.type == LayerRecord::kFrontLayer) &&
            !IsRecordVisible(r, ax, ay, viewport, false))
            DropLayerOf(r);
    }
    if (m_requestCursor >= m_records.size()) m_requestCursor = 0;
    // Runs once. On an 800-wide viewport, a zero-width preload rectangle (no view set yet) becomes
    // -400..1200; otherwise it grows by 800 on each side. m_wideMargin then makes SetViewPosition
    // keep the wide margins.
    if (!m_wideMargin) {
        viewport.Read();
        const int w = viewport.w, h = viewport.h;
        float* p = m_preloadRect;
        if (p[2] - p[0] == 0.0f) {
            p[0] = float(-(w / 2));
            p[2] = float(3 * w / 2);
        } else {
            p[0] -= float(w);
            p[2] += float(w);
        }
        if (p[3] - p[1] == 0.0f) {
            p[1] = float(-(h / 2));
            p[3] = float(3 * h / 2);
        } else {
            p[1] -= float(h / 2);
            p[3] += float(h / 2);
        }
        m_wideMargin = true;
    }
}

// A loaded block is released only when its record lies outside rect and it was last drawn at least
// kIdleMs ago. Unsigned subtraction keeps the age right across a timer wraparound.
void ScreenMgr::ReleaseIdleBlocks(const float* rect) {
    render::IRenderer* renderer = Interfaces().renderer;
    const std::uint32_t now = win32::timeGetTime();
    if (m_releaseCursor >= m_blocks.size()) m_releaseCursor = 0;
    for (int n = 0; n < kScanPerFrame && m_releaseCursor < m_blocks.size(); ++n, ++m_releaseCursor) {
        GroundBlock& block = m_blocks[m_releaseCursor];
        const LayerRecord& r = m_records[m_releaseCursor];
        if (!block.loaded || RectsMeet(RectOf(r), rect) || now - block.lastUsed < kIdleMs) continue;
        for (MaskPart* part : block.maskParts) ClearPartBase(part);
        // A result below 1 is taken as no reference left; otherwise the block keeps its texture
        // and is tried again on a later pass.
        const int left = renderer && block.textureHandle ? renderer->UnloadTexture(block.textureHandle, 1) : 0;
        if (left < 1) {
            block.SetTexture(nullptr);
            if (block.quad) block.quad->SetTexture(0, nullptr);
            block.loaded = false;
            // Both the install-time record and the block's own record are marked unrequested, so
            // RequestLoads asks for the block again when it comes near.
            if (block.record) block.record->requested = false;
            m_records[m_releaseCursor].requested = false;
            block.maskParts.clear();
            ++m_frame.released;
        } else {
            win32::OutputDebugStringA("2D地图纹理动态释放还有引用，请检查！\n");
        }
    }
    if (m_releaseCursor >= m_blocks.size()) m_releaseCursor = 0;
}

// Textures with a surface handle are unloaded, and those without one are released directly; every
// quad is released and both vectors are emptied.
void ScreenMgr::ReleaseBlocks() {
    render::IRenderer* renderer = Interfaces().renderer;
    for (GroundBlock& block : m_blocks) {
        if (block.textureHandle && renderer) {
            if (renderer->UnloadTexture(block.textureHandle, 1) < 1) block.SetTexture(nullptr);
        } else if (block.texture && renderer) {
            renderer->ReleaseTexture(block.texture);
            block.SetTexture(nullptr);
        }
        if (block.quad && renderer) renderer->ReleasePrimitive(block.quad);
        block.quad = nullptr;
    }
    m_blocks.clear();
    m_records.clear();
}

// Any case where no pixel can be read counts as opaque; a texel counts as opaque only when its
// alpha is exactly 255. With a side of 256, point (300, 10) reads block column 1, row 0, texel
// (44, 10).
bool ScreenMgr::IsOpaqueAt(const float* pt) {
    if (!pt) return true;
    const float x = pt[0], y = pt[1];
    // Coordinates of 0 or less, NaN and points past the grid: opaque.
    if (!(x > 0.0f) || !(y > 0.0f)) return true;
    if (!(x < float(m_cols) * kBlockSide) || !(y < float(m_rows) * kBlockSide)) return true;
    const int c = int(x / kBlockSide), r = int(y / kBlockSide);
    // Rounding can make a point just under the grid's edge divide to m_cols, so the indices are
    // checked again.
    if (c >= m_cols || r >= m_rows) return true;
    const GroundBlock& block = m_blocks[std::size_t(r) * std::size_t(m_cols) + std::size_t(c)];
    if (!block.texture) return true;
    auto* device = static_cast<d3d9::IDirect3DTexture9*>(block.texture->GetRenderSurface());
    if (!device) return true;
    const d3d9::IDirect3DSurface9* level = device->Level(0);
    if (!level || level->Format() != d3d9::D3DFMT_A8R8G8B8) return true;
    d3d9::D3DLOCKED_RECT locked;
    // Once the lock succeeds, every path goes through UnlockRect below.
    if (device->LockRect(0, &locked, nullptr, 0) != d3d9::D3D_OK || !locked.pBits) return true;
    const std::uint32_t tx = std::uint32_t(x) % kBlockSide, ty = std::uint32_t(y) % kBlockSide;
    bool opaque = true;
    // An edge block narrower than the grid cell answers for what it holds only.
    if (tx < level->Width() && ty < level->Height() && locked.Pitch >= std::int32_t(level->Width() * 4))
        opaque = static_cast<const std::uint8_t*>(locked.pBits)[std::size_t(ty) * std::size_t(locked.Pitch) + tx * 4 + 3] == 255;
    device->UnlockRect(0);
    return opaque;
}

}  // namespace quor::world
