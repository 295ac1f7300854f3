/*
 * Loads a ribbon trail effect from XML and grows, ages and draws it each frame. LoadFromXml reads
 * the trail settings and creates the texture, stage states and primitive. Update then drops a
 * section at the source position while the trail plays and is under its length limit, and expires
 * sections older than the section lifespan. Render rebuilds the vertex buffer from consecutive
 * section pairs when m_changed is set, after FaceCamera re-aims the width directions for alignment
 * 0. UpdateCulling uses the bounds kept by Update to decide whether Render draws at all, and
 * m_totalLength and m_runningCoord follow m_sections through the add, expire and clear paths.
 */
#include "world/fx/KeyLists.h"
#include "world/fx/PolyTubeFx.h"

#include <algorithm>
#include <cmath>

#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "platform/host/ITexture.h"
#include "platform/host/IXmlNode.h"
#include "world/core/Camera.h"
#include "world/core/IScene.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/XmlNodePtr.h"
#include "world/core/track/TrackBase.h"
#include "world/fx/ParticleMath.h"

namespace quor::world {

namespace {

constexpr std::uint32_t kVertexFormat = 0x142;
constexpr int kTriangleList = 4;

// Two sections count as the same point only when every axis differs by less than 0.0001, so a
// source that has not moved adds no section.
bool WithinTenThousandth(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f && std::fabs(a.z - b.z) < 0.0001f;
}

// x / span, with 1 for a span that is not above zero.
float Fraction(float x, float span) { return span > 0.0f ? x / span : 1.0f; }

}  // namespace

// The tube kind is set before any load so code that checks m_kind sees it from construction on.
PolyTubeFx::PolyTubeFx() { m_kind = kFxKindTube; }

// Frees the renderer objects here as well as in the base class; Release is safe to call again
// because every pointer it frees is nulled.
PolyTubeFx::~PolyTubeFx() { PolyTubeFx::Release(); }

bool PolyTubeFx::LoadFromXml(common::IXmlNode* node, std::uint32_t flags) {
    if (!FxBase::LoadFromXml(node, flags)) return false;
    // The name is read into a fixed 256-byte buffer and the last byte is forced to zero, so an
    // over-long attribute is cut rather than left unterminated.
    char texture[256] = {};
    node->GetStringAttribute("", "Texture", texture, sizeof texture, "");
    texture[sizeof texture - 1] = '\0';
    m_textureName = texture;
    m_width = ReadFxFloat(node, "TrailWidth", 1.0f);
    m_length = ReadFxFloat(node, "TrailLength", 60.0f);
    m_sectionLife = ReadFxFloat(node, "SectionLifespan", 2.0f);
    (void)node->GetIntAttribute("", "BlendMode", 1);
    m_blendMode = node->GetIntAttribute("", "BlendMode", 0);
    m_alignment = node->GetUIntAttribute("", "Allignment", 0);
    // Values without an axis face the camera.
    if (m_alignment > 3) m_alignment = 0;
    m_texStyle = node->GetUIntAttribute("", "TexStyle", 0);
    m_colorStyle = node->GetUIntAttribute("", "ColorStyle", 1);
    m_parentLevel = node->GetUIntAttribute("", "ParentLevel", 0);
    // NodeLen is held to at least 1 and then handed to any bound track as its speed.
    m_nodeLen = std::max(1.0f, ReadFxFloat(node, "NodeLen", 1.0f));
    if (TrackBase* track = GetBoundTrack()) track->SetSpeed(m_nodeLen);
    m_colorFrame.Clear();
    XmlNodePtr colours(node->FirstChildElement("ColorFrame"));
    ReadColorKeyList(colours.Get(), m_colorFrame);
    m_earlierTime = ReadFxFloat(node, "EarlierTime", 1.0f);
    // Any non-zero EarlierTime makes the trail linger: growth stops early and Deactivate lets the
    // remaining sections run out.
    m_linger = m_earlierTime != 0.0f ? 1 : 0;

    m_totalLength = 0.0f;
    m_runningCoord = 0.0f;
    render::IRenderer* renderer = Interfaces().renderer;
    // Without a renderer nothing can be created, so the load fails before any resource exists.
    if (!renderer) {
        m_loaded = 0;
        return false;
    }
    m_texture = renderer->LoadTexture(texture, 0, 0, -3, 0, 0, 0);
    // A missing texture is only logged; the trail still loads and draws untextured.
    if (!m_texture) LogWarning("特效贴图：%s 丢失", texture);
    m_boundsMin = m_boundsMax = Vec3();
    m_effect = SharedMaterialForBlend(m_blendMode, 0, false);
    m_stage = renderer->CreateDynamicBuffer();
    if (m_stage) {
        // Colour style 1 gets a different colour and alpha operation from the other styles,
        // matching the constant colour Render sets for that style.
        const int op = m_colorStyle == 1 ? 4 : 2;
        m_stage->SetColor(0, 0, op);
        m_stage->SetColor(0, 1, 3);
        m_stage->SetAlpha(0, 0, op);
        m_stage->SetAlpha(0, 1, 3);
    }
    m_primitive = renderer->CreatePrimitive(kTriangleList, kVertexFormat);
    if (!m_primitive) {
        LogError("trail %s: no primitive", m_name);
        // A failed primitive frees the texture and stage states made so far, leaving the effect
        // empty and not loaded.
        PolyTubeFx::Release();
        m_loaded = 0;
        return false;
    }
    m_primitive->SetVertexCount(kBufferVertices, -1, 0, 0);
    m_primitive->SetEffect(m_effect);
    m_primitive->SetTexture(0, m_texture);
    m_drawState = m_primitive->GetVertexBuffer();
    if (m_drawState) {
        m_drawState->SetStageStates(m_stage, 0);
        m_drawState->SetFlags(96);
    }
    m_zEnabled = 1;
    ApplyRenderState(0, -1);
    // The texture may be one that live effects animate on the main thread while this load
    // runs on a loader thread: its clock starts over at the trail's first update instead.
    m_restartTextureClock = true;
    m_changed = true;
    return true;
}

void PolyTubeFx::ClearSections() {
    m_sections.clear();
    m_totalLength = 0.0f;
    m_runningCoord = 0.0f;
}

// Starting or stopping both drop the current sections, so a restarted trail never joins its old
// points.
void PolyTubeFx::SetPlaying(bool play) {
    FxBase::SetPlaying(play);
    ClearSections();
    if (play && m_texture && m_texture->GetState() == 3) m_texture->SetTime(0.0f);
}

void PolyTubeFx::Reset() {
    FxBase::Reset();
    ClearSections();
}

void PolyTubeFx::Deactivate() {
    // The state is read before the base call, which may change it; a second Deactivate while
    // already finishing clears the trail at once.
    const bool finishing = m_state == kFxFinishing;
    FxBase::Deactivate();
    if (m_linger && !finishing) {
        m_state = kFxFinishing;  // the sections run out
    } else {
        m_state = kFxInactive;
        ClearSections();
    }
}

void PolyTubeFx::Release() {
    // Without a renderer nothing is freed, but the pointers are still nulled, and m_drawState is
    // only forgotten because it belongs to the primitive.
    render::IRenderer* renderer = Interfaces().renderer;
    if (renderer) {
        if (m_primitive) renderer->ReleasePrimitive(m_primitive);
        if (m_stage) renderer->ReleaseDynamicBuffer(m_stage);
        if (m_texture) renderer->ReleaseTexture(m_texture);
    }
    m_primitive = nullptr;
    m_stage = nullptr;
    m_texture = nullptr;
    m_drawState = nullptr;
    ClearSections();
    FxBase::Release();
}

void PolyTubeFx::SetPlaySpeed(float speed) {
    FxBase::SetPlaySpeed(speed);
    if (m_texture) m_texture->SetSpeed(speed);
}

bool PolyTubeFx::SetTime(float time) { return FxBase::SetTime(time); }

// --- the source ----------------------------------------------------------------------------------

SpaceObject* PolyTubeFx::Source() {
    // Climbs m_parentLevel parents; if the chain ends early the trail uses its own node, not the
    // last parent found. For example, level 3 with only one parent returns this.
    SpaceObject* node = this;
    for (std::uint32_t i = 0; i < m_parentLevel; ++i) {
        node = node->Parent();
        if (!node) return this;
    }
    return node;
}

Vec3 PolyTubeFx::SourcePosition() {
    if (m_parentLevel == 0) {
        Vec3 p;
        GetWorldPosition(p);
        return p;
    }
    // For a parent level N the position is the sum of the local positions of this node and its
    // next N-1 ancestors; Render then places that point with the source's world matrix.
    Vec3 sum;
    SpaceObject* node = this;
    for (std::uint32_t i = 0; i < m_parentLevel && node; ++i) {
        sum += *node->GetPosition();
        node = node->Parent();
    }
    return sum;
}

float PolyTubeFx::SourceScale() {
    Vec3 s;
    Source()->GetWorldScale(s);
    return Vec3MaxComponent(s);
}

Vec3 PolyTubeFx::PickWidthDirection() {
    // The up vector here is only a placeholder for alignment 0, because FaceCamera replaces every
    // direction before drawing.
    if (m_alignment == 0) return {0.0f, 1.0f, 0.0f};
    Matrix rotation;
    Source()->GetWorldRotation(rotation);
    // 1 the z axis, 2 the y axis, 3 the x axis.
    static const int kRows[4] = {0, 2, 1, 0};
    return rotation.Row(kRows[m_alignment]);
}

// --- sections ------------------------------------------------------------------------------------

void PolyTubeFx::Recompute(bool coordinates) {
    // Each section's fraction is its running length over the total. For segment lengths 0, 2 and 3
    // (total 5) the fractions are 0, 0.4 and 1.
    float sum = 0.0f;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        TrailSection& s = m_sections[i];
        sum += s.segmentLength;
        const float fraction = m_totalLength != 0.0f ? sum / m_totalLength : 0.0f;
        if (coordinates) {
            if (m_texStyle == 0) s.texCoord = fraction;
            else if (m_texStyle == 1) s.texCoord = static_cast<float>(i);
        }
        if (m_colorStyle == 0) s.colour = ColorKeyList::Lookup(m_colorFrame, fraction);
    }
}

void PolyTubeFx::AddSection(float t) {
    // A time of exactly zero starts the trail over instead of adding a point.
    if (t == 0.0f) {
        ClearSections();
        return;
    }
    const Vec3 position = SourcePosition();
    if (!m_sections.empty() && WithinTenThousandth(position, m_sections.back().position)) return;
    const float scale = SourceScale();
    TrailSection s;
    s.position = position;
    s.direction = PickWidthDirection();
    s.halfWidth = m_width * 0.5f * scale;
    s.birth = t;
    // The first section keeps a zero segment length and texture coordinate; only later sections
    // measure the distance back to the previous one.
    if (!m_sections.empty()) {
        const float d = Vec3Distance(position, m_sections.back().position);
        if (m_texStyle == 1) {
            s.texCoord = static_cast<float>(m_sections.size());
        } else if (m_texStyle == 2) {
            // Texture style 2 advances by distance over the scaled trail length. With scale 1,
            // length 60 and a 30-unit step, the coordinate grows by 0.5.
            const float divisor = scale * m_length;
            // Without a length to measure by, the coordinate stays where it was.
            s.texCoord = divisor != 0.0f ? m_runningCoord + d / divisor : m_runningCoord;
            m_runningCoord = s.texCoord;
        }
        s.segmentLength = d;
        m_totalLength += d;
    }
    m_sections.push_back(s);
    m_changed = true;
    if (m_texStyle == 0 || m_colorStyle == 0) Recompute(m_texStyle == 0);
}

void PolyTubeFx::ExpireSections(float t) {
    const std::size_t before = m_sections.size();
    float removedLength = 0.0f;
    const float life = m_sectionLife;
    m_sections.erase(std::remove_if(m_sections.begin(), m_sections.end(),
                                    [&](const TrailSection& s) {
                                        // A section lives while its birth plus the lifespan is
                                        // later than now. Born at 1 with a lifespan of 2, it is
                                        // removed at t 3.
                                        if (s.birth + life > t) return false;
                                        removedLength += s.segmentLength;
                                        return true;
                                    }),
                     m_sections.end());
    const bool removed = m_sections.size() != before;
    if (removed) {
        m_totalLength -= removedLength;
        m_changed = true;
    }
    // A finishing trail whose last section has expired becomes inactive, and no recompute is
    // needed.
    if (m_sections.empty() && m_state == kFxFinishing) {
        m_state = kFxInactive;
        return;
    }
    // Style 2 keeps the coordinates given when each section was added, so only the other styles
    // are recomputed after removal.
    if (removed && m_texStyle != 2) Recompute(true);
}

void PolyTubeFx::Update() {
    FxBase::Update();
    if (m_restartTextureClock) {
        m_restartTextureClock = false;
        if (m_texture && m_texture->GetState() == 3) m_texture->SetTime(0.0f);
    }
    const float t = m_time;
    // When the effect time runs backwards, every birth moves back by one lifespan so ages stay
    // continuous. With lifespan 5, a birth of 4.5 and a new time of 0.2, the birth becomes -0.5
    // and the age 0.7.
    if (m_previousTime > t)
        for (TrailSection& s : m_sections) s.birth -= m_lifeSpan;
    // Only a playing trail grows: a finished one (state 3) must not start again where it stopped.
    if (m_state == kFxPlaying) {
        // Growth needs the length to be under the scaled limit and the effect not paused. A
        // lingering trail also stops adding at lifespan minus EarlierTime, for example at t 4 for
        // a lifespan of 5 and EarlierTime of 1.
        if (m_totalLength < m_length * SourceScale() && !m_paused &&
            (!m_linger || t < m_lifeSpan - m_earlierTime))
            AddSection(t);
    }
    ExpireSections(t);
    // The box of the live sections alone, in their own frame: sections gone take their room
    // with them.
    m_sectionReach = 0.0f;
    m_boundsMin = m_boundsMax = m_sections.empty() ? Vec3() : m_sections.front().position;
    for (const TrailSection& s : m_sections) {
        const Vec3& p = s.position;
        m_boundsMin = {std::min(m_boundsMin.x, p.x), std::min(m_boundsMin.y, p.y), std::min(m_boundsMin.z, p.z)};
        m_boundsMax = {std::max(m_boundsMax.x, p.x), std::max(m_boundsMax.y, p.y), std::max(m_boundsMax.z, p.z)};
        m_sectionReach = std::max(m_sectionReach, std::fabs(s.halfWidth));
    }
    m_previousTime = t;
}

// --- drawing -------------------------------------------------------------------------------------

void PolyTubeFx::FaceCamera() {
    // Directions change with the camera every call, so the vertex buffer must be rebuilt each
    // frame for this alignment.
    m_changed = true;
    FxBase* root = GetRoot() ? GetRoot() : this;
    auto* scene = dynamic_cast<IScene*>(root->GetScene());
    Camera* camera = scene ? scene->GetActiveCamera() : nullptr;
    if (!camera || m_sections.size() < 2) return;
    const Vec3 view = camera->GetWorldMatrix().Row(2);
    const std::size_t n = m_sections.size();
    Vec3 previous;
    for (std::size_t i = 1; i < n; ++i) {
        // The width runs across both the view axis and the segment. A near-zero cross product
        // means the segment is parallel to the view or has no length, so the last good direction
        // is kept.
        const Vec3 w = Vec3Cross(view, m_sections[i].position - m_sections[i - 1].position);
        if (!NearZero(w)) previous = NormalizeOr(w, previous);
        m_sections[i].direction = previous;
    }
    // End sections have no segment of their own and copy their neighbour; with only two sections
    // the second already has its direction from the single segment.
    m_sections[0].direction = m_sections[1].direction;
    if (n > 2) m_sections[n - 1].direction = m_sections[n - 2].direction;
}

void PolyTubeFx::Render() {
    if (m_culled || m_sections.size() < 2 || !m_primitive) return;
    if (m_colorStyle == 1 && m_stage)
        m_stage->SetConstantColor(ColorKeyList::Lookup(m_colorFrame, Fraction(m_time, m_lifeSpan)));
    if (m_alignment == 0) FaceCamera();

    Matrix transform;
    MatrixIdentity(transform);
    // The draw matrix holds only the PosOffset translation, multiplied by the source's world
    // matrix when a parent level is set. Sections are kept in that source's frame.
    transform.SetRow(3, m_posOffset);
    if (m_parentLevel != 0) {
        Matrix product;
        MatrixMultiplyPlain(transform, Source()->GetWorldMatrix(), product);
        transform = product;
    }
    m_primitive->SetTransform(transform.m);

    if (m_changed) {
        int vertex = 0;
        for (std::size_t i = 0; i + 1 < m_sections.size(); ++i) {
            const TrailSection& a = m_sections[i];
            const TrailSection& b = m_sections[i + 1];
            const Vec3 aw = a.direction * a.halfWidth;
            Vec3 bw = b.direction * b.halfWidth;
            // When neighbouring directions point opposite ways, the far edge is flipped so the
            // quad does not cross itself into a bow tie.
            if (Vec3Dot(a.direction, b.direction) < 0.0f) bw = -bw;
            const Vec3 aPlus = a.position + aw, aMinus = a.position - aw;
            const Vec3 bPlus = b.position + bw, bMinus = b.position - bw;
            // Colour style 2 fades each segment by the age of its later section over the section
            // lifespan. Other styles use the stored colour, which only style 0 recomputes.
            const std::uint32_t colour = m_colorStyle == 2
                ? ColorKeyList::Lookup(m_colorFrame, Fraction(m_time - b.birth, m_sectionLife))
                : b.colour;
            // The buffer is flushed before a segment's six vertices would overflow it. With 4000
            // vertices that is 666 segments (3996 vertices, 1332 triangles) per draw.
            if (vertex + 6 > kBufferVertices) {
                m_primitive->SetVertexCountUsed(vertex / 3);
                m_primitive->Draw(-1, -1, 0);
                vertex = 0;
            }
            // Each segment is two triangles, (a+, a-, b-) and (b+, a+, b-), with V 0 on the plus
            // edge and 1 on the minus edge.
            m_primitive->SetVertexUV(vertex++, &aPlus.x, a.texCoord, 0.0f, colour);
            m_primitive->SetVertexUV(vertex++, &aMinus.x, a.texCoord, 1.0f, colour);
            m_primitive->SetVertexUV(vertex++, &bMinus.x, b.texCoord, 1.0f, colour);
            m_primitive->SetVertexUV(vertex++, &bPlus.x, b.texCoord, 0.0f, colour);
            m_primitive->SetVertexUV(vertex++, &aPlus.x, a.texCoord, 0.0f, colour);
            m_primitive->SetVertexUV(vertex++, &bMinus.x, b.texCoord, 1.0f, colour);
        }
        if (vertex > 0) {
            m_primitive->SetVertexCountUsed(vertex / 3);
            m_primitive->Draw(-1, -1, 0);
        }
    } else {
        m_primitive->Draw(-1, -1, 0);
    }
    m_changed = false;
    FxBase::Render();
}

bool PolyTubeFx::UpdateCulling() {
    // Judged where the ribbon is drawn: the live sections and the point the next one is dropped
    // at (an empty trail still grows there), each as wide as its half width, moved by
    // "PosOffset" and placed by the draw matrix, as Render places them.
    Vec3 lo = SourcePosition(), hi = lo;
    // Even an empty trail is given the width of the section it would drop next, so a growing trail
    // is not culled before its first points.
    float reach = std::fabs(m_width * 0.5f * SourceScale());
    if (!m_sections.empty()) {
        lo = {std::min(lo.x, m_boundsMin.x), std::min(lo.y, m_boundsMin.y), std::min(lo.z, m_boundsMin.z)};
        hi = {std::max(hi.x, m_boundsMax.x), std::max(hi.y, m_boundsMax.y), std::max(hi.z, m_boundsMax.z)};
        reach = std::max(reach, m_sectionReach);
    }
    Vec3 centre = (lo + hi) * 0.5f + m_posOffset;
    // The radius is the box's half diagonal plus the widest half width. A box from (0,0,0) to
    // (2,2,1) with reach 0.5 gives 1.5 + 0.5 = 2.
    float radius = Vec3Length((hi - lo) * 0.5f) + reach;
    if (m_parentLevel != 0) {
        const Matrix& draw = Source()->GetWorldMatrix();
        TransformCoord(centre, draw);
        // The radius is scaled by the matrix's largest stretch so that a scaled source still fits
        // inside the sphere.
        radius *= MatrixMaxStretch(draw);
    }
    const bool culled = GetFrameFrustum(kCullPassMain).TestSphere(centre, radius);
    // Render returns early while this flag is set, so the test's result decides whether anything
    // is drawn.
    m_culled = culled ? 1 : 0;
    return culled;
}

}  // namespace quor::world
