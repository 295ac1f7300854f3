/*
 * Implements the base VisibleObject: hide flags and a LOD level decide visibility, local bounds
 * are turned into parent or world space, and per-pass culling runs against a shared frame frustum.
 * The parent and world bounds are cached. Their valid bits sit in the transform block's kDerived0
 * and kDerived1, so any transform invalidation clears them. UpdateCulling tests the world bounding
 * sphere against the frame frustum. When the sphere straddles it, UpdateCulling moves the frustum
 * into local space and tests the local box. IsCulled then reuses that local frustum and the
 * fully-inside byte for each part. The per-part queries here return the zero bound, pass 0, false
 * or nothing.
 */
#include "world/core/VisibleObject.h"
#include "world/core/LodGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quor::world {

namespace {

// At this LOD level or above, IsVisible reports false whatever the hide flags hold.
constexpr int kInvisibleLod = 15;
constexpr std::uint8_t kParentBoundValid = TransformBlock::kDerived0;
constexpr std::uint8_t kWorldBoundValid = TransformBlock::kDerived1;

// One frame frustum for each pass index, shared by every object; a pass's culling reads whatever
// SetFrameFrustum last stored for it.
Frustum g_frameFrustum[2];

}  // namespace

const Bounds& VisibleObject::ZeroBound() {
    // A function-local static gives every default bound query one shared zero bound whose address
    // stays valid for the process.
    static const Bounds zero{};
    return zero;
}

void VisibleObject::SetFrameFrustum(int pass, const Frustum& frustum) {
    g_frameFrustum[PassIndex(pass)] = frustum;
}

const Frustum& VisibleObject::GetFrameFrustum(int pass) { return g_frameFrustum[PassIndex(pass)]; }

VisibleObject::VisibleObject() = default;

VisibleObject::~VisibleObject() {
    // Leaves the LOD group, frees the render record and drops the name from the owner's table
    // before the base destructor runs.
    LodGroup::ObjectLeaving(this, nullptr);
    if (m_renderRecord) {
        m_renderRecord->inUse = 0;
    }
    if (ObjectOwner* scene = GetOwner()) {
        scene->RemoveNamedObject(this);
    }
}

// --- visibility --------------------------------------------------------------------------------

void VisibleObject::SetVisible(bool visible, bool recursive) {
    // SetVisible owns only hide bit 1. IsVisible needs every bit clear, so an object hidden
    // through another mask stays invisible after SetVisible(true).
    SetHideFlags(!visible, 1, recursive);
    SpaceObject::SetVisible(visible, recursive);
}

bool VisibleObject::IsVisible() { return m_hideFlags == 0 && m_lod < kInvisibleLod; }

void VisibleObject::SetHideFlags(bool set, std::uint16_t mask, bool recursive) {
    // A loader placing the object binds natural children that take these flags.
    LoaderWorkGuard loader(*this);
    if (set) {
        m_hideFlags = static_cast<std::uint16_t>(m_hideFlags | mask);
    } else {
        m_hideFlags = static_cast<std::uint16_t>(m_hideFlags & ~mask);
    }
    // Each child gets the same set or clear of the same mask through its own SetHideFlags, so the
    // whole subtree follows.
    if (recursive) {
        for (SpaceObject* child : Children()) {
            child->SetHideFlags(set, mask, true);
        }
    }
}

void VisibleObject::SetLod(int level, int a, int b) {
    // The level is stored unchecked; 15 or more makes IsVisible false.
    m_lod = level;
    m_lodA = a;
    m_lodB = b;
}

// --- plain operations of the main table --------------------------------------------------------

void VisibleObject::SetCulledResult(std::uint8_t culled) { m_culled[PassIndex(kCullPassMain)] = culled; }

int VisibleObject::GetDrawPass() { return GetPartDrawPass(0); }

int VisibleObject::GetPartDrawPass(int) { return 0; }

common::SharedString VisibleObject::GetResourceName() { return common::SharedString(); }

const Bounds* VisibleObject::GetLocalBound() { return &ZeroBound(); }
const Bounds* VisibleObject::GetPartBound(int) { return &ZeroBound(); }
const Bounds* VisibleObject::GetPartBoundInParent(int) { return &ZeroBound(); }
const Bounds* VisibleObject::GetPartBoundInWorld(int) { return &ZeroBound(); }

bool VisibleObject::PreDraw() { return false; }

void VisibleObject::DrawPart(int) {}

bool VisibleObject::GetPartCulled(int, int) { return false; }

std::uint8_t VisibleObject::GetCulledResult(int pass) const { return m_culled[PassIndex(pass)]; }

// --- bounds ------------------------------------------------------------------------------------

void VisibleObject::BoundToParent(const Bounds& bound, Bounds& out) {
    // The centre goes through the local matrix and the half extents scale by the absolute scale.
    // For example, half (1,2,3) with scale (-2,1,1) gives (2,2,3). The radius scales by the
    // largest stretch of the local matrix, so the sphere still holds a rotated box.
    Vec3 center;
    LocalToParent(bound.centre, center);
    // Without has-scale the stored scale is ignored, as BuildLocal does.
    const Vec3 scale = HasScale() ? *GetScale() : Vec3{1.0f, 1.0f, 1.0f};
    out.centre = center;
    out.half = Vec3{bound.half.x * std::fabs(scale.x), bound.half.y * std::fabs(scale.y),
                    bound.half.z * std::fabs(scale.z)};
    Matrix local;
    GetLocalMatrix(local);
    out.radius = bound.radius * MatrixMaxStretch(local);
}

void VisibleObject::BoundToWorld(const Bounds& bound, Bounds& out) {
    Vec3 center;
    // The half extents use the per-axis world scale, while the radius uses the world matrix's
    // stretch below.
    LocalToWorld(bound.centre, center);
    Vec3 scale;
    GetWorldScale(scale);
    out.centre = center;
    out.half = Vec3{bound.half.x * std::fabs(scale.x), bound.half.y * std::fabs(scale.y),
                    bound.half.z * std::fabs(scale.z)};
    // The stretch of the world matrix itself: a product of per-level scales misses the shear
    // that keep-world moves under rotated, non-uniformly scaled parents leave behind.
    out.radius = bound.radius * MatrixMaxStretch(GetWorldMatrix());
}

void VisibleObject::GetBoundParts(const Bounds& bound, Vec3* center, float* radius, Vec3* extents,
                                  int space) {
    // Starting from a copy means any space other than parent or world returns the local bound
    // unchanged.
    Bounds b = bound;
    if (space == kBoundParent) {
        BoundToParent(bound, b);
    } else if (space == kBoundWorld) {
        BoundToWorld(bound, b);
    }
    if (center) {
        *center = b.centre;
    }
    if (radius) {
        *radius = b.radius;
    }
    if (extents) {
        *extents = b.half;
    }
}

void VisibleObject::LocalBoundChanged() {
    // Clears only the two bound bits, leaving kWorld alone, so the next parent or world bound
    // query rebuilds from the new local bound.
    GetTransformBlock()->valid &= std::uint8_t(~(kParentBoundValid | kWorldBoundValid));
}

void VisibleObject::UpdateWorldBounds(int which) {
    // The valid bits live in the transform block, where every invalidation clears them.
    TransformBlock& block = *GetTransformBlock();
    // Each space is cached and checked separately; any other value of which does nothing.
    if (which == kBoundParent) {
        if (!(block.valid & kParentBoundValid)) {
            BoundToParent(*GetLocalBound(), m_parentBound);
            block.valid |= kParentBoundValid;
        }
    } else if (which == kBoundWorld) {
        if (!(block.valid & kWorldBoundValid)) {
            BoundToWorld(*GetLocalBound(), m_worldBound);
            block.valid |= kWorldBoundValid;
        }
    }
}

void VisibleObject::GetWorldBound(Vec3* center, float* radius, Vec3* extents, int space) {
    const Bounds* b = GetLocalBound();
    // Any other space reads the local bound directly, with no caching.
    if (space == kBoundParent || space == kBoundWorld) {
        UpdateWorldBounds(space);
        b = space == kBoundParent ? &m_parentBound : &m_worldBound;
    }
    if (center) {
        *center = b->centre;
    }
    if (radius) {
        *radius = b->radius;
    }
    if (extents) {
        *extents = b->half;
    }
}

void VisibleObject::GetPartWorldBound(int part, Vec3* center, float* radius, Vec3* extents,
                                      int space) {
    // For an out-of-range part, the outputs keep whatever the caller put in them.
    if (part < 0 || part >= GetPartCount()) {
        return;
    }
    GetBoundParts(*GetPartBound(part), center, radius, extents, space);
}

Vec3 VisibleObject::GetBoundCenter(int space) {
    Vec3 c;
    GetWorldBound(&c, nullptr, nullptr, space);
    return c;
}

float VisibleObject::GetBoundRadius(int space) {
    float r = 0.0f;
    GetWorldBound(nullptr, &r, nullptr, space);
    return r;
}

Vec3 VisibleObject::GetBoundExtents(int space) {
    Vec3 e;
    GetWorldBound(nullptr, nullptr, &e, space);
    return e;
}

Vec3 VisibleObject::GetPartCenter(int part, int space) {
    Vec3 c;
    GetBoundParts(*GetPartBound(part), &c, nullptr, nullptr, space);
    return c;
}

float VisibleObject::GetPartRadius(int part, int space) {
    float r = 0.0f;
    GetBoundParts(*GetPartBound(part), nullptr, &r, nullptr, space);
    return r;
}

Vec3 VisibleObject::GetPartExtents(int part, int space) {
    Vec3 e;
    GetBoundParts(*GetPartBound(part), nullptr, nullptr, &e, space);
    return e;
}

void VisibleObject::GetBoundCorners(Vec3* out8, int selector, int space) {
    if (!out8) return;
    // Selector -1 takes the bound GetPartBound gives for part -1; any other selector takes the
    // object's whole local bound.
    const Bounds& b = selector == -1 ? *GetPartBound(-1) : *GetLocalBound();
    for (int i = 0; i < 8; ++i) {
        // Bit 0 picks the x side, bit 1 the y side, bit 2 the z side, as frustum corners do.
        const Vec3 corner{b.centre.x + ((i & 1) ? b.half.x : -b.half.x),
                          b.centre.y + ((i & 2) ? b.half.y : -b.half.y),
                          b.centre.z + ((i & 4) ? b.half.z : -b.half.z)};
        // Corners are transformed one at a time, so in parent or world space they need not form an
        // axis-aligned box. For example, i = 5 (binary 101) gives +x, -y, +z before transforming.
        if (space == kBoundParent) {
            LocalToParent(corner, out8[i]);
        } else if (space == kBoundWorld) {
            LocalToWorld(corner, out8[i]);
        } else {
            out8[i] = corner;
        }
    }
}

// Merges only the boxes of visible children; the base version adds no box of its own. A node
// without such children returns false and leaves min and max untouched.
bool VisibleObject::GetSubtreeBox(Vec3& min, Vec3& max, ISpaceObject* reference) {
    bool any = false;
    for (SpaceObject* child : Children()) {
        auto* visible = dynamic_cast<VisibleObject*>(child);
        if (!visible) {
            continue;
        }
        Vec3 cmin;
        Vec3 cmax;
        if (!visible->GetSubtreeBox(cmin, cmax, reference)) {
            continue;
        }
        // The first box found seeds min and max, since their incoming values are never read.
        if (!any) {
            min = cmin;
            max = cmax;
            any = true;
            continue;
        }
        min = Vec3{std::min(min.x, cmin.x), std::min(min.y, cmin.y), std::min(min.z, cmin.z)};
        max = Vec3{std::max(max.x, cmax.x), std::max(max.y, cmax.y), std::max(max.z, cmax.z)};
    }
    return any;
}

// --- texts -------------------------------------------------------------------------------------

void VisibleObject::SetShortName(const char* name) {
    // Zero-filling first and copying at most size - 1 bytes keeps the name terminated even when it
    // is cut short; a null name leaves it empty.
    std::memset(m_shortName, 0, sizeof m_shortName);
    if (name) {
        std::strncpy(m_shortName, name, sizeof m_shortName - 1);
    }
}

// Null text is stored as an empty string, here and in SetString.
void VisibleObject::AddString(const char* text) { m_strings.emplace_back(text ? text : ""); }

void VisibleObject::SetString(int index, const char* text) {
    if (index < 0 || index >= GetStringCount()) {
        return;
    }
    m_strings[static_cast<std::size_t>(index)] = text ? text : "";
}

const char* VisibleObject::GetString(int index) {
    if (index < 0 || index >= GetStringCount()) {
        return nullptr;
    }
    // The pointer comes from the stored entry, so later changes to the table can make it dangle.
    return m_strings[static_cast<std::size_t>(index)].c_str();
}

void VisibleObject::SetStringCount(int count) {
    // A negative count empties the table, the same as zero.
    m_strings.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
}

// --- drawing and culling -----------------------------------------------------------------------

void VisibleObject::DrawParts(int pass) {
    const int count = GetPartCount();
    // Parts are drawn in index order, and only those whose draw pass equals the requested one.
    for (int part = 0; part < count; ++part) {
        if (GetPartDrawPass(part) == pass) {
            DrawPart(part);
        }
    }
}

const Frustum& VisibleObject::GetLocalFrustum(int pass) const {
    static const Frustum empty{};
    // Before the first RefreshFrustumCopy there is no per-object copy, and a default-constructed
    // frustum is returned.
    return m_localFrustum ? m_localFrustum[PassIndex(pass)] : empty;
}

void VisibleObject::RefreshFrustumCopy(int pass) {
    const int i = PassIndex(pass);
    const Frustum& frame = GetFrameFrustum(pass);
    if (!m_localFrustum) {
        // Slots for both pass indices are allocated together on first use and kept for the
        // object's life.
        m_localFrustum = std::make_unique<Frustum[]>(2);
    }
    Frustum& local = m_localFrustum[i];
    // The frame's eight corners go through the inverse world matrix. The local box can then be
    // tested unchanged against planes rebuilt from them, instead of moving the box into world
    // space.
    const Matrix& toLocal = GetInverseWorldMatrix();
    for (int c = 0; c < 8; ++c) {
        TransformPoint(frame.corners[c], toLocal, local.corners[c]);
    }
    // A mirroring transform reverses the winding of every face, and with it the plane sides.
    local.flipped = IsWorldMirrored() ? 1 : 0;
    local.BuildPlanes();
}

bool VisibleObject::UpdateCulling(int /*part*/, int pass) {
    const int i = PassIndex(pass);
    std::uint8_t culled = 0;
    // Hidden objects and objects at the invisible LOD level are culled without a test. Objects
    // that are not cull candidates are never culled here.
    if (!IsVisible()) {
        culled = 1;
    } else if (m_cullCandidate) {
        UpdateWorldBounds(kBoundWorld);
        // The cheaper world-sphere test runs first and also sets the fully-inside byte. An object
        // wholly inside then skips the box test here and every part test in IsCulled.
        if (GetFrameFrustum(pass).TestSphere(m_worldBound.centre, m_worldBound.radius,
                                             &m_fullyInside[i])) {
            // The sphere test leaves the byte alone when it rejects; a culled object is not
            // wholly inside.
            m_fullyInside[i] = 0;
            culled = 1;
        } else if (!m_fullyInside[i]) {
            // Only a sphere that straddles a plane pays for the local frustum rebuild and the
            // exact box test.
            RefreshFrustumCopy(pass);
            const Bounds& local = *GetLocalBound();
            if (GetLocalFrustum(pass).TestBox(local.centre, local.half, true)) {
                culled = 1;
            }
        }
    }
    // Stored per pass so that GetCulledResult and IsCulled see this frame's outcome.
    m_culled[i] = culled;
    return culled != 0;
}

bool VisibleObject::IsCulled(int part, int pass) {
    // The part's own visibility decides first; with culling disabled, every visible part counts as
    // drawn.
    if (!IsVisibleThunk(part)) {
        return true;
    }
    if (!m_cullingEnabled) {
        return false;
    }
    const int i = PassIndex(pass);
    if (m_fullyInside[i]) {
        return false;
    }
    // The part bound is tested against the local frustum UpdateCulling built for this pass, so
    // that call is expected to have run first. A rejected sphere culls, a sphere wholly inside
    // accepts, and only the rest get the box test.
    const Bounds& b = *GetPartBound(part);
    const Frustum& local = GetLocalFrustum(pass);
    std::uint8_t inside = 0;
    if (local.TestSphere(b.centre, b.radius, &inside)) {
        return true;
    }
    if (inside) {
        return false;
    }
    return local.TestBox(b.centre, b.half, true);
}

}  // namespace quor::world
