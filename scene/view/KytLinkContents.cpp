/*
 * Draws a tree of links with fixed-function OpenGL in many draw types. Its features are up to five
 * clip planes taken from links plus one view clip plane, frustum and contribution culling,
 * translucent passes, a target-only mode, wire boxes and pick drawing. Create binds the contents
 * to the scene's viewport and context and sizes the glyphs. MakeDisp sets the GL state for
 * eDrawType. Draw runs PreDraw, then walks the tree through DrawNormalMode or DrawTargetOnlyMode
 * into DrawLink, DrawLinkActive or DrawLinkHuman, each of which uses CheckCulling to decide what
 * to draw. The walk shares member state: bCullTest, bAlphaPass, nTargetPass, bClipEnabled and the
 * chosen colour, saved and restored around each subtree. CalcClipParameter fills the plane
 * normals, offsets and scales that CheckClipping and ClipPoint read, so it must run first.
 */
#include "scene/view/KytLinkContents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "scene/annotation/AuxAxis.h"
#include "scene/annotation/AuxCamera.h"
#include "scene/annotation/AuxDatum.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

namespace {
// Threshold below which a squared length or a distance counts as zero.
constexpr double kTiny = 2.220446e-16;
// Back-face colour that PreDraw uses when both focus links are set.
const float kFocusBackGrey[4] = {0.4f, 0.4f, 0.4f, 0.4f};
const float kSpecular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};

const KytCamera* CameraOf(const KytViewPort* viewport)
{
    // A missing viewport yields no camera, and every caller then skips its camera-dependent work.
    return viewport ? viewport->GetActiveCamera() : nullptr;
}

bool IsFocus(const KytLinkContents& c, const KytLink* link)
{
    // A null link is never a focus link, even when both focus pointers are null.
    return link && (link == c.pFocusLink1 || link == c.pFocusLink2);
}
}  // namespace

KytLinkContents::KytLinkContents() : KytContents(0u), bContributionOn(bContribution)
{
    // The glyph ids 2, 3 and 6 are the ones SetSubContsState switches on. The work axis starts
    // hidden.
    pAxis = new AuxAxis(2, 4.0f);
    pAxis->SetColor(0.6f, 0.6f, 0.6f);
    pWorkAxis = new AuxWorkAxis(3, 3.0f);
    pWorkAxis->SetDraw(false);
    pDatum = new AuxDatum(6);
    pCameraGlyph = new AuxCamera(4);
}

KytLinkContents::~KytLinkContents()
{
    // The four glyphs made in the constructor are owned here. The viewport and context pointers
    // are not.
    delete pAxis;
    delete pWorkAxis;
    delete pDatum;
    delete pCameraGlyph;
}

// ---------------------------------------------------------------------------------------------
// Life

void KytLinkContents::Create(KytScene* scene)
{
    // A null scene is ignored, and nothing is bound.
    if (!scene)
        return;
    // The contents draw with their own view's context object: another view's may go first.
    if (scene->GetContents() != this) {
        std::fprintf(stderr, "scene %p holds other contents: not taken\n", static_cast<void*>(scene));
        return;
    }
    // These pointers are borrowed from the scene. Destroy drops pOgl, and the next Create takes it
    // again.
    pViewPort = scene->GetViewPort();
    pOgl = scene->GetOgl();
    pAxis->Create(pOgl);
    pWorkAxis->Create(scene);
    pDatum->Create(scene);
    pCameraGlyph->Create(scene);
    if (pViewPort)
        MakePointMark(pViewPort->GetViewRadius());
    // FitView sizes the glyphs and the point marks from the view radius, so the point mark made
    // just above is remade with the same radius.
    FitView(pViewPort);
    // Display state is set up only when the scene has a root link, and the shape count is taken
    // from the scene list at that moment.
    if (scene->GetRootLink()) {
        nShapeCnt = KytScenes::nShapeCnt;
        MakeDisp(KYT_GetTopShape(), pOgl);
    }
}

void KytLinkContents::Destroy()
{
    KytContents::Destroy();
    // The view's context object may go after this (a failed making again deletes it): the
    // contents hold it again at their next making only.
    pOgl = nullptr;
    // Planes are disabled while apClipLink still holds the links, because DisableClipPlanes turns
    // off only the slots that are filled. Clearing the slots first would leave GL planes on.
    DisableClipPlanes();
    std::fill(std::begin(apClipLink), std::end(apClipLink), nullptr);
    nClipCnt = 0;
    pAxis->Destroy();
    pWorkAxis->Destroy();
    pDatum->Destroy();
    pCameraGlyph->Destroy();
}

void KytLinkContents::FitView(const KytViewPort* viewport)
{
    if (!viewport)
        return;
    // Every size scales with the view radius. For example, the axis length is 1.5 times the radius
    // times fLocalRate, and the work axis length is 2.0 times the same product.
    const double s = viewport->GetViewRadius();
    pAxis->SetSize(static_cast<float>(1.5 * s * fLocalRate), static_cast<float>(s * fLocalAxisRate));
    pWorkAxis->SetSize(static_cast<float>(2.0 * s * fLocalRate),
                       static_cast<float>(s * fLocalAxisRate));
    pDatum->FitView(viewport);
    pCameraGlyph->FitView(viewport);
    MakePointMark(s);
}

void KytLinkContents::MakePointMark(double size)
{
    // The half size of a point mark, kept with its negative for KytOgl::DrawBox.
    fPointMarkSize = static_cast<float>(size * lfPointMarkRate);
    fPointMarkSizeNeg = -fPointMarkSize;
}

void KytLinkContents::Copy(const KytContents* source)
{
    if (!source)
        return;
    KytContents::Copy(source);
    // When the source is not a KytLinkContents, only the base settings are copied. This overload
    // copies the clip slots, count and flag and the draw types, without the derived plane data and
    // without remaking the GL state.
    const auto* src = dynamic_cast<const KytLinkContents*>(source);
    if (!src)
        return;
    nClipCnt = src->nClipCnt;
    std::copy(std::begin(src->apClipLink), std::end(src->apClipLink), apClipLink);
    bClipEnabled = src->bClipEnabled;
    eDrawType = src->eDrawType;
    ePrevDrawType = src->ePrevDrawType;
}

void KytLinkContents::Copy(const KytLinkContents* source)
{
    // Copying from itself is ignored. The clip normals, offsets and scales are not copied here
    // (CopyClipInfo copies them), and the GL state is remade only when a context is bound.
    if (!source || source == this)
        return;
    KytContents::Copy(source);
    std::memcpy(abClipCut, source->abClipCut, sizeof abClipCut);
    std::copy(std::begin(source->apClipLink), std::end(source->apClipLink), apClipLink);
    nClipCnt = source->nClipCnt;
    eDrawType = source->eDrawType;
    ePrevDrawType = source->ePrevDrawType;
    fAlphaValue = source->fAlphaValue;
    lfPointMarkRate = source->lfPointMarkRate;
    pFocusLink1 = source->pFocusLink1;
    pFocusLink2 = source->pFocusLink2;
    bPointMode = source->bPointMode;
    bContributionOn = source->bContributionOn;
    bDrawAlpha = source->bDrawAlpha;
    bSectionLine = source->bSectionLine;
    bWireBoxOnly = source->bWireBoxOnly;
    bClipEnabled = source->bClipEnabled;
    bClipAllowed = source->bClipAllowed;
    nMaterialFace = source->nMaterialFace;
    bViewClip = source->bViewClip;
    vViewClipPoint = source->vViewClipPoint;
    pAxis->SetDraw(source->pAxis->IsDraw());
    pWorkAxis->SetDraw(source->pWorkAxis->IsDraw());
    pDatum->SetDraw(source->pDatum->IsDraw());
    pCameraGlyph->SetDraw(source->pCameraGlyph->IsDraw());
    if (pOgl)
        MakeDisp(KYT_GetTopShape(), pOgl);
}

void KytLinkContents::CopyClipInfo(const KytLinkContents* source)
{
    if (!source || source == this)
        return;
    // Also copies the derived plane data, so CheckClipping and ClipPoint work on the copy without
    // running CalcClipParameter.
    bViewClip = source->bViewClip;
    vViewClipPoint = source->vViewClipPoint;
    std::copy(std::begin(source->apClipLink), std::end(source->apClipLink), apClipLink);
    nClipCnt = source->nClipCnt;
    std::copy(std::begin(source->avClipNormal), std::end(source->avClipNormal), avClipNormal);
    std::memcpy(alfClipOffset, source->alfClipOffset, sizeof alfClipOffset);
    std::memcpy(alfClipScale, source->alfClipScale, sizeof alfClipScale);
}

bool KytLinkContents::SetSubContsState(unsigned int which, bool draw)
{
    // The glyph's own answer: true only on a change.
    switch (which) {
    case 2: return pAxis->SetDraw(draw);
    case 3: return pWorkAxis->SetDraw(draw);
    case 6: return pDatum->SetDraw(draw);
    default: return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Draw-type state

unsigned int KytLinkContents::MakeDisp(KytShape*, KytOgl* ogl)
{
    // The defaults are lit, smooth, filled, with back faces under the global setting. Each draw
    // type overrides only what differs. For example, DRAWTYPE_WIRE turns lighting off and draws
    // lines, leaves the shade model as found and keeps the back-face setting. BACK_KEEP leaves the
    // context's back-face mode as it is. The result is always 0.
    eColorMode = COLORMODE_NORMAL;
    bool lighting = true;
    GLenum shade = GL_SMOOTH;
    bool setShade = true;
    GLenum polygon = GL_FILL;
    enum { BACK_ALWAYS, BACK_OFF, BACK_KEEP } back = BACK_ALWAYS;
    switch (eDrawType) {
    case DRAWTYPE_BOX: shade = GL_FLAT; break;
    case DRAWTYPE_WIREBOX:
    case DRAWTYPE_EDGE:
        lighting = false;
        setShade = false;
        polygon = GL_LINE;
        back = BACK_OFF;
        break;
    case DRAWTYPE_WIRE:
        lighting = false;
        setShade = false;
        polygon = GL_LINE;
        break;
    case DRAWTYPE_HIDDENLINE:
    case DRAWTYPE_SHADE_EDGE:
        lighting = false;
        setShade = false;
        back = BACK_OFF;
        break;
    case DRAWTYPE_ALPHA_EDGE: back = BACK_OFF; break;
    case DRAWTYPE_FOCUS_ALPHA: back = BACK_KEEP; break;
    case DRAWTYPE_MATERIAL: eColorMode = COLORMODE_MATERIAL; break;
    case DRAWTYPE_RECYCLE: eColorMode = COLORMODE_RECYCLE; break;
    default: break;
    }
    bLighting = lighting;
    if (lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    if (setShade)
        glShadeModel(shade);
    glPolygonMode(GL_FRONT_AND_BACK, polygon);
    // Back faces are drawn only when the type allows them and KytOgl::bAllwaysBackFaceDraw is set.
    // The clip count is passed along with that choice.
    if (ogl && back != BACK_KEEP)
        ogl->SetBackFaceMode(back == BACK_ALWAYS && KytOgl::bAllwaysBackFaceDraw, nClipCnt);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Clip planes

int KytLinkContents::GetClipCnt() const
{
    // A view clip with no link planes still counts as one plane.
    if (nClipCnt == 0 && bViewClip)
        return 1;
    return nClipCnt;
}

KytLink* KytLinkContents::GetClipLink(int index) const
{
    // Any index outside 0 to 4 yields null.
    return index >= 0 && index < 5 ? apClipLink[index] : nullptr;
}

bool KytLinkContents::AddClipPlane(KytLink* link)
{
    if (!link)
        return false;
    // The first empty slot takes the link, and with all five slots filled the call returns false.
    // The planes are enabled at once, and bClipEnabled records whether any took.
    for (KytLink*& slot : apClipLink) {
        if (slot)
            continue;
        slot = link;
        ++nClipCnt;
        bClipEnabled = EnableClipPlanes();
        return true;
    }
    return false;
}

bool KytLinkContents::RemoveClipPlane(KytLink* link)
{
    int found = -1;
    // A null link is never found, so nothing is removed.
    for (int i = 0; i < 5; ++i)
        if (link && apClipLink[i] == link) {
            found = i;
            break;
        }
    if (found < 0)
        return false;
    --nClipCnt;
    // Every later slot shifts down one, so the links stay packed from slot 0, which is what
    // CalcClipParameter's loop relies on. Each GL plane whose slot was filled is disabled, because
    // its index now names another link. For example, removing A from A, B, C leaves B, C and an
    // empty slot, with planes 0 to 2 off until the planes are enabled again.
    for (int i = found; i < 5; ++i) {
        const bool used = apClipLink[i] != nullptr;
        apClipLink[i] = i + 1 < 5 ? apClipLink[i + 1] : nullptr;
        if (used)
            glDisable(GL_CLIP_PLANE0 + i);
    }
    return true;
}

bool KytLinkContents::EnableClipPlanes()
{
    // When clipping is not allowed, no plane is enabled and the result is false.
    if (!bClipAllowed)
        return false;
    bool any = false;
    if (bViewClip) {
        if (const KytCamera* camera = CameraOf(pViewPort)) {
            // The view plane uses GL_CLIP_PLANE5, above the five link slots. GL keeps points where
            // n·p − n·point ≥ 0, so only the side of vViewClipPoint that lies along the negated
            // eye orientation stays.
            const WqVector3D n = -camera->GetEyeOrientation();
            const double eq[4] = {n.x, n.y, n.z, -n.Dot(vViewClipPoint)};
            glClipPlane(GL_CLIP_PLANE5, eq);
            glEnable(GL_CLIP_PLANE5);
            any = true;
        }
    }
    // Link planes are set only when slot 0 is filled, because the slots are packed.
    if (apClipLink[0] && CalcClipParameter(false))
        any = true;
    return any;
}

bool KytLinkContents::CalcClipParameter(bool computeOnly)
{
    bool any = false;
    for (int i = 0; i < 5 && apClipLink[i]; ++i) {
        const KytLink* link = apClipLink[i];
        // The clip axis is the link rotation's third column. Its scale is taken as 1/|axis|²
        // before normalising, so a column of length 2 gives a scale of 0.25, and a unit column
        // gives 1.
        WqVector3D axis = link->mech.mRot.Column(2);
        const WqVector3D& origin = link->mech.vPos;
        const double l2 = axis.Length2();
        alfClipScale[i] = l2 > kTiny ? 1.0 / l2 : 1.0;
        axis.Normarize();
        avClipNormal[i] = axis;
        // The offset is the plane's distance from the origin along the unit normal.
        alfClipOffset[i] = origin.Dot(axis);
        if (!computeOnly) {
            // bSectionSide picks which half GL keeps: the half along the axis when true, the
            // opposite half when false. With computeOnly set, the caches are filled and GL is left
            // untouched.
            const WqVector3D n = link->bSectionSide ? axis : -axis;
            const double eq[4] = {n.x, n.y, n.z, -n.Dot(origin)};
            glClipPlane(GL_CLIP_PLANE0 + i, eq);
            glEnable(GL_CLIP_PLANE0 + i);
        }
        any = true;
    }
    return any;
}

void KytLinkContents::DisableClipPlanes()
{
    if (bViewClip)
        glDisable(GL_CLIP_PLANE5);
    for (int i = 0; i < 5; ++i)
        if (apClipLink[i])
            glDisable(GL_CLIP_PLANE0 + i);
}

void KytLinkContents::SetClipPlanes(bool on)
{
    for (int i = 0; i < 5; ++i)
        if (apClipLink[i])
            (on ? glEnable : glDisable)(GL_CLIP_PLANE0 + i);
}

bool KytLinkContents::CheckClipping(const KytLink* link, bool& cut)
{
    // Returns true when the link is wholly clipped away, and a null link counts as clipped away.
    // cut and abClipCut record, for each plane, whether the link's box straddles it. They are
    // reset on every call.
    cut = false;
    std::memset(abClipCut, 0, sizeof abClipCut);
    if (!link)
        return true;
    // The centre of the link at hand: the walk may come here without a culling test first.
    const WqVector3D centre = link->mech.GetAbsPos(link->vGeomCen);
    const double r = link->GetRadius();
    for (int i = 0; i < 5 && apClipLink[i]; ++i) {
        const bool side = apClipLink[i]->bSectionSide;
        const WqVector3D& n = avClipNormal[i];
        // s is the scaled distance of the centre below the plane. When bSectionSide is true, a
        // positive s means the centre lies on the removed side.
        const double s = (alfClipOffset[i] - n.Dot(centre)) * alfClipScale[i];
        const bool removed = side ? s > 0.0 : s < 0.0;
        // A bounding sphere wholly on one side of the plane is either removed at once or passes
        // this plane.
        if (std::fabs(s) > r) {
            if (removed)
                return true;
            continue;
        }
        // A sphere that straddles the plane counts as kept unless section lines are on. With
        // section lines on, a link without a box counts as removed.
        if (!bSectionLine)
            continue;
        if (!link->bHasBox)
            return true;
        bool positive = false, negative = false;
        double first = 0.0;
        for (int k = 0; k < 8; ++k) {
            const double sk = alfClipOffset[i] - n.Dot(link->mech.GetAbsPos(link->aBoxCorner[k]));
            if (k == 0)
                first = sk;
            positive = positive || sk > 0.0;
            negative = negative || sk < 0.0;
        }
        // Box corners on both sides mark a cut. Otherwise every corner is on the side of the first
        // one, and that side decides removal.
        if (positive && negative) {
            cut = true;
            abClipCut[i] = 1;
        } else if (side ? first > 0.0 : first < 0.0) {
            return true;
        }
    }
    return false;
}

void KytLinkContents::ClipPoint(WqVector3D& a, WqVector3D& b) const
{
    // The box (a the low corner, b the high one) becomes the box around what each plane in
    // turn keeps of it: its corners on the kept side and the points where its edges cross the
    // plane. A box the plane keeps whole stays as it is; one it removes whole too, as the
    // caller has found the link not wholly clipped away.
    if (!(a.x <= b.x && a.y <= b.y && a.z <= b.z))
        return;
    for (int i = 0; i < 5 && apClipLink[i]; ++i) {
        const WqVector3D& n = avClipNormal[i];
        const bool side = apClipLink[i]->bSectionSide;
        WqVector3D corner[8];
        double kept[8];
        bool removed = false;
        for (int c = 0; c < 8; ++c) {
            // Corner bits 0, 1 and 2 select b's x, y and z, the same numbering the box drawing
            // uses.
            corner[c] = WqVector3D(c & 1 ? b.x : a.x, c & 2 ? b.y : a.y, c & 4 ? b.z : a.z);
            const double s = n.Dot(corner[c]) - alfClipOffset[i];
            // kept is positive on the side this plane keeps.
            kept[c] = side ? s : -s;
            removed = removed || kept[c] < 0.0;
        }
        if (!removed)
            continue;
        WqVector3D lo(DBL_MAX, DBL_MAX, DBL_MAX), hi(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        bool any = false;
        auto take = [&](const WqVector3D& p) {
            lo = WqVector3D(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = WqVector3D(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            any = true;
        };
        for (int c = 0; c < 8; ++c) {
            if (kept[c] >= 0.0)
                take(corner[c]);
            for (int bit = 1; bit < 8; bit <<= 1) {
                // Setting a bit that c lacks gives each of the box's 12 edges once, visited from
                // its lower corner.
                const int d = c | bit;
                if (d == c || (kept[c] < 0.0) == (kept[d] < 0.0))
                    continue;
                // This is where the edge crosses the plane. For example, kept values of 2 and −1
                // give t = 2/3 along the edge from c to d.
                const double t = kept[c] / (kept[c] - kept[d]);
                take(corner[c] + (corner[d] - corner[c]) * t);
            }
        }
        if (any) {
            a = lo;
            b = hi;
        }
    }
}

int KytLinkContents::CheckBackFace(const KytTriangle& t, const float dir[3]) const
{
    // A triangle without a face normal is never treated as a back face.
    if (!t.pFaceNormal)
        return 0;
    const float* n = t.pFaceNormal->fv();
    // The result is 1 when the face normal points against dir.
    return n[0] * dir[0] + n[1] * dir[1] + n[2] * dir[2] < 0.0f ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Frame

bool KytLinkContents::PreDraw()
{
    // Without a context, Draw skips the whole frame.
    if (!pOgl)
        return false;
    bCullTest = true;
    bClipEnabled = EnableClipPlanes();
    nTargetPass = 0;
    // Back faces are either not drawn, drawn in their own colour (grey when both focus links are
    // set), or coloured like the front. The first two cases set the material on the front only.
    if (!pOgl->IsDrawBackFace()) {
        nMaterialFace = GL_FRONT;
    } else if (bBackFaceColor) {
        if (bLighting) {
            glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE,
                         pFocusLink1 && pFocusLink2 ? kFocusBackGrey : afPartBackFaceColor);
        } else {
            glColorMaterial(GL_BACK, GL_AMBIENT_AND_DIFFUSE);
            glColor4fv(afPartBackFaceColor);
            glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        }
        nMaterialFace = GL_FRONT;
    } else {
        nMaterialFace = GL_FRONT_AND_BACK;
    }
    if (bLighting) {
        glMateriali(nMaterialFace, GL_SHININESS, 120);
        glMaterialfv(GL_FRONT, GL_SPECULAR, kSpecular);
    }
    const double size = pViewPort ? pViewPort->GetViewRadius() : 0.0;
    // The contribution threshold scales with the view radius. For example, a rate of 0.01 at a
    // radius of 500 gives 5.
    lfContRate = lfContributionRate * size;
    if (const KytCamera* camera = CameraOf(pViewPort)) {
        vViewDir = camera->GetEyeOrientation();
        lfEyePlane = vViewDir.Dot(camera->GetLookAtPosition());
        // Screen axes: the up vector made square to the view direction, and the one across.
        vScreenUp = camera->GetViewUpVector();
        // The up vector is made square to the view direction. If it is parallel to the view,
        // normalising fails and (0,1,0) is used.
        vScreenUp -= vViewDir * vScreenUp.Dot(vViewDir);
        if (!vScreenUp.Normarize())
            vScreenUp = WqVector3D(0, 1, 0);
        vScreenAcross = vViewDir.Cross(vScreenUp);
    }
    if (Sphere.bSphereMode && Sphere.pLinks) {
        WqVector3D min(1e300, 1e300, 1e300), max(-1e300, -1e300, -1e300);
        for (KytLink* l : *Sphere.pLinks)
            if (l)
                l->GetBoundingBox(&min, &max, false, -1, true);
        const WqVector3D diagonal = max - min;
        // An empty set of links leaves min above max, which gives a length of 0, a centre at the
        // origin and a radius of 0.
        const double length = diagonal.Length2() > 0.0 && min.x <= max.x ? diagonal.Length() : 0.0;
        const WqVector3D centre = length > 0.0 ? (min + max) * 0.5 : WqVector3D();
        Sphere.vCenter[0] = centre.x;
        Sphere.vCenter[1] = centre.y;
        Sphere.vCenter[2] = centre.z;
        // The radius is lfRate times half the box diagonal. For example, a box from (0,0,0) to
        // (2,2,1) has a diagonal of 3, so the radius is 1.5 times lfRate.
        Sphere.lfRadius = length > kTiny ? Sphere.lfRate * length * 0.5 : 0.0;
    }
    const double aspect = pViewPort ? pViewPort->GetAspect() : 1.0;
    // The shorter screen side gets the view radius. At radius 10 with aspect 0.5, the half height
    // is 20 and the half width 10. With aspect 2, they are 10 and 20.
    lfHalfHeight = aspect < 1.0 && aspect > 0.0 ? size / aspect : size;
    lfHalfWidth = lfHalfHeight * aspect;
    bColorSet = false;
    pColor = nullptr;
    return true;
}

bool KytLinkContents::IsShown(const KytLink* link) const
{
    // In custom colour mode with custom visibility enabled, hidden links are drawn as well.
    return link->IsVisible() ||
           (eDrawType == DRAWTYPE_CUSTOM_COLOR && KytCustomColor::IsEnableVisible());
}

void KytLinkContents::SetBackAlpha(float alpha) const
{
    // Changes only the alpha of the back-face colour and sends the whole colour to GL at once.
    afPartBackFaceColor[3] = alpha;
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, afPartBackFaceColor);
}

void KytLinkContents::Draw(KytLink* root, int targetMode)
{
    // Each early return comes before any name or attribute push, so nothing is left to pop.
    if (!root || !m_bDraw || !IsShown(root) || !PreDraw())
        return;
    glLoadName(1);
    // A placeholder entry above name 1 that the per-link name loads replace.
    glPushName(0xFFFFFFFFu);
    // Parts are drawn with thin lines; what is drawn after them keeps its own width, and the
    // blend function the translucent passes set goes back to the one found.
    GLfloat width = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    GLint blend[2] = {GL_ONE, GL_ZERO};
    glGetIntegerv(GL_BLEND_SRC, &blend[0]);
    glGetIntegerv(GL_BLEND_DST, &blend[1]);
    glLineWidth(1.0f);
    bAlphaPass = true;
    bool walk = true;
    bool edgeState = false;
    switch (eDrawType) {
    case DRAWTYPE_SHADE:
    case DRAWTYPE_BOX:
    case DRAWTYPE_PROPERTY_13:
    case DRAWTYPE_PROPERTY_12:
    case DRAWTYPE_PROPERTY_44:
        // This is the value the walk starts with. DrawNormalMode and DrawTargetOnlyMode may set it
        // again, but targetMode 2 in target-only mode walks with it as set here.
        if (eColorMode == COLORMODE_NORMAL)
            bAlphaPass = false;
        break;
    case DRAWTYPE_FOCUS_ALPHA:
        // Focus alpha replaces the walk with DrawAlphaPolygon's two passes.
        DrawAlphaPolygon(root);
        walk = false;
        break;
    case DRAWTYPE_HIDDENLINE:
    case DRAWTYPE_SHADE_EDGE:
        // Edges are laid over the faces with these; what is drawn after the part tree (the
        // next pick, the host's own drawing) keeps the context's depth function and offset.
        glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
        edgeState = true;
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(0.5f, 1.0f);
        glDepthFunc(GL_LEQUAL);
        break;
    default: break;
    }
    if (walk) {
        if (KytScenes::pTargetStack && KytScene::bShowTargetLink)
            DrawTargetOnlyMode(root, targetMode);
        else
            DrawNormalMode(root, targetMode);
    }
    if (bClipEnabled)
        DisableClipPlanes();
    glPopName();
    // Polygon offset is turned off in every type. For the edge types, the attribute pop that
    // follows restores the context's own offset state.
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (edgeState)
        glPopAttrib();
    glLineWidth(width);
    glBlendFunc(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]));
}

void KytLinkContents::WalkRoot(KytLink* root)
{
    // A root with a shape is drawn together with its subtree. A root without one is not drawn, and
    // its child chain is walked instead.
    if (root->pShape)
        DrawLink(root, true);
    else if (KytLink* child = root->GetChild())
        DrawLink(child, false);
}

void KytLinkContents::BeginAllTransparent()
{
    // Every link is drawn at 0.6 alpha. EndAllTransparent undoes the blend, depth and back-colour
    // changes but leaves fAlphaValue and the blend function, which Draw restores.
    bAlphaPass = true;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    if (bDisableAlphaDepthTest) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    if (bBackFaceColor)
        SetBackAlpha(0.6f);
    fAlphaValue = 0.6f;
}

void KytLinkContents::EndAllTransparent()
{
    // The back colour goes back to opaque, as after the alpha pass of the other types.
    if (bBackFaceColor)
        SetBackAlpha(1.0f);
    if (bDisableAlphaDepthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
}

void KytLinkContents::DrawNormalMode(KytLink* root, int targetMode)
{
    // Wire-box-only mode ignores targetMode and draws unlit boxes for the root's subtree.
    if (bWireBoxOnly) {
        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        if (root->pShape)
            DrawWireBox(root, true);
        else if (KytLink* child = root->GetChild())
            DrawWireBox(child, false);
        glPopAttrib();
        return;
    }
    // In pass 1 DrawLink skips humans and other non-part kinds. In pass 2 it draws no part-type
    // link and does no frustum test.
    nTargetPass = targetMode;
    bCullTest = targetMode != 2;
    if (eDrawType == DRAWTYPE_ALPHA_EDGE) {
        BeginAllTransparent();
        WalkRoot(root);
        EndAllTransparent();
        return;
    }
    // With a single pass, transparent links are drawn inline when alpha drawing is on and skipped
    // otherwise. Custom colour links are never skipped for transparency.
    if ((eDrawType != DRAWTYPE_SHADE && eDrawType != DRAWTYPE_CUSTOM_COLOR) || !bDrawAlpha ||
        KytScenes::AlphaStack.IsEmpty()) {
        bAlphaPass = bDrawAlpha;
        WalkRoot(root);
        bAlphaPass = false;
        return;
    }
    // Blending is enabled but set to ONE, ZERO for the opaque pass, which writes colours
    // unblended. The alpha stack is drawn over it afterwards, optionally without depth testing or
    // writing.
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    bAlphaPass = false;
    WalkRoot(root);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (bDisableAlphaDepthTest) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
    DrawAlphaLinks(nullptr);
    if (bDisableAlphaDepthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    }
    glDisable(GL_BLEND);
}

void KytLinkContents::DrawAlphaLinks(const KytStack<KytLink>* stack)
{
    // A null stack means the scene list's global alpha stack.
    const KytStack<KytLink>& list = stack ? *stack : KytScenes::AlphaStack;
    bAlphaPass = true;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (bBackFaceColor)
        SetBackAlpha(0.6f);
    for (KytLink* link : list) {
        if (!link)
            continue;
        if (eDrawType != DRAWTYPE_CUSTOM_COLOR) {
            // Outside custom colour mode, each link is drawn at its own alpha, together with its
            // subtree.
            fAlphaValue = link->fAlpha;
            DrawLink(link, true);
            continue;
        }
        bool cut = false;
        // In custom colour mode DrawLink is not used, so clipping is tested here. A section line
        // is drawn only when the link was drawn, was cut and section lines are on.
        if (bClipEnabled && CheckClipping(link, cut))
            continue;
        KytPickNames::LoadName(link);
        glPushMatrix();
        KytOgl::MultMatrix(link->mech);
        if (link->pShape && DrawCustomAlphaColor(link, link->pShape, cut) && cut && bSectionLine)
            DrawSectionLine(link);
        glPopMatrix();
    }
    if (bBackFaceColor)
        SetBackAlpha(1.0f);
}

void KytLinkContents::DrawAlphaPolygon(KytLink* root)
{
    const bool savedMoving = bViewMoving;
    const bool savedBackColor = bBackFaceColor;
    const bool savedFocusInWalk = bDrawFocusInWalk;
    // First pass: the focus links are drawn opaque, the first with red back faces and the second
    // with green.
    bAlphaPass = false;
    bViewMoving = false;
    nMaterialFace = GL_FRONT;
    KytLink* focus[2] = {pFocusLink1, pFocusLink2};
    for (int i = 0; i < 2; ++i) {
        KytLink* link = focus[i];
        if (!link || !link->pShape)
            continue;
        if (link->bGeomCenStale)
            link->SetGeomCEN();
        vLinkCenter = link->mech.GetAbsPos(link->vGeomCen);
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, i == 0 ? kRed : kGreen);
        DrawShape(link);
    }
    bAlphaPass = true;
    // Second pass: the whole tree is drawn at 0.6 alpha. The focus links themselves are skipped,
    // since bDrawFocusInWalk is off, but their children are still walked.
    bDrawFocusInWalk = false;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    if (bDisableAlphaDepthTest) {
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
    }
    fAlphaValue = 0.6f;
    const bool drawBack = pOgl && pOgl->IsDrawBackFace();
    bool clearedBack = false;
    // With both focus links set, back faces take the back colour. With fewer, back-face drawing is
    // switched off for this pass and switched on again after it.
    if (pFocusLink1 && pFocusLink2) {
        bBackFaceColor = true;
        nMaterialFace = drawBack ? GL_FRONT_AND_BACK : GL_FRONT;
    } else {
        bBackFaceColor = false;
        if (pOgl && drawBack) {
            pOgl->SetBackFaceFlag(false);
            clearedBack = true;
        }
    }
    DrawLink(root, true);
    if (clearedBack)
        pOgl->SetBackFaceFlag(true);
    if (bDisableAlphaDepthTest)
        glDepthMask(GL_TRUE);
    glPopAttrib();
    // The saved flags come back, but bAlphaPass stays true and nMaterialFace stays as the pass
    // left it.
    bBackFaceColor = savedBackColor;
    bDrawFocusInWalk = savedFocusInWalk;
    bViewMoving = savedMoving;
}

// ---------------------------------------------------------------------------------------------
// The walk

template <class Walk>
void KytLinkContents::DrawWithSwitches(KytLink* link, bool draw, Walk&& children)
{
    // The first focus link in wire-box mode is drawn filled as a box. The switch lasts through its
    // subtree and is undone afterwards.
    const bool switched = draw && link == pFocusLink1 && eDrawType == DRAWTYPE_WIREBOX;
    if (switched) {
        eDrawType = DRAWTYPE_BOX;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // A bNoClip link and its whole subtree are drawn with clipping off. Both the link planes and
    // the view plane are enabled again afterwards.
    const bool unclip = draw && bClipEnabled && link->bNoClip;
    if (unclip) {
        DisableClipPlanes();
        bClipEnabled = false;
    }
    if (draw)
        DrawSingleLink(link);
    children();
    if (unclip) {
        bClipEnabled = true;
        SetClipPlanes(true);
        if (bViewClip)
            glEnable(GL_CLIP_PLANE5);
    }
    if (switched) {
        eDrawType = DRAWTYPE_WIREBOX;
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
}

void KytLinkContents::DrawLink(KytLink* link, bool single)
{
    // With single set, only this link and its subtree are drawn. Otherwise the whole sibling chain
    // is.
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!IsShown(l))
            continue;
        if (!bAlphaPass && eDrawType != DRAWTYPE_CUSTOM_COLOR && l->IsTransparent())
            continue;
        KytLink* child = l->GetChild();
        // A focus link skipped here still has its children walked.
        if (!bDrawFocusInWalk && IsFocus(*this, l)) {
            if (child)
                DrawLink(child, false);
            continue;
        }
        const bool savedEcho = bEchoActive;
        const bool savedCull = bCullTest;
        // An active link echoed this way is drawn through DrawLinkActive or DrawLinkHuman, and
        // DrawLink does not walk its subtree.
        if (l->bActive && !KytScene::bShowTargetLink && KytScene::bEchoActiveLink) {
            bEchoActive = true;
            if (l->nType == KYT_LINK_HUMAN) {
                if (nTargetPass != 1)
                    DrawLinkHuman(l, true);
            } else {
                DrawLinkActive(l, true);
            }
            bEchoActive = savedEcho;
            bCullTest = savedCull;
            continue;
        }
        bool draw = false;
        bool chosen = false;
        switch (l->nType) {
        case KYT_LINK_ASSEMBLY:
        case KYT_LINK_GROUP:
            break;
        case KYT_LINK_PART:
        case KYT_LINK_KIND2048:
        case KYT_LINK_NOHANDLE:
        case KYT_LINK_SOLIDPART: {
            if (nTargetPass == 2)
                break;
            const int cull = CheckCulling(l, bContributionOn);
            // A cull result of 0 skips the link and its subtree, 1 skips the link but walks its
            // children, and 2 draws it.
            if (cull == 0) {
                bCullTest = savedCull;
                continue;
            }
            if (cull == 1)
                break;
            // In sphere mode, a non-solid, inactive part lying outside the sphere is skipped along
            // with its subtree.
            if (l->nType != KYT_LINK_SOLIDPART && Sphere.bSphereMode && !l->bActive && l->pShape &&
                CheckNearestLink(l)) {
                bCullTest = savedCull;
                continue;
            }
            // A colour is chosen only when no ancestor has set one. ReleaseColor clears only a
            // colour chosen at this level, so an ancestor's choice carries down to every
            // descendant.
            if ((eDrawType == DRAWTYPE_MATERIAL || eDrawType == DRAWTYPE_RECYCLE) && !bColorSet)
                chosen = ChangeMaterialColor(l);
            draw = true;
            break;
        }
        case KYT_LINK_HUMAN:
            if (nTargetPass != 1)
                DrawLinkHuman(l, true);
            bCullTest = savedCull;
            continue;
        default:
            // Assemblies and groups are never drawn themselves. Any other unlisted kind is drawn
            // except in pass 1.
            draw = nTargetPass != 1;
            break;
        }
        DrawWithSwitches(l, draw, [&] {
            if (child)
                DrawLink(child, false);
        });
        bEchoActive = savedEcho;
        // CheckCulling turns bCullTest off for the children of a link wholly in view. Restoring it
        // here makes each sibling face the frustum test again.
        bCullTest = savedCull;
        ReleaseColor(chosen);
    }
}

void KytLinkContents::DrawLinkActive(KytLink* link, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!IsShown(l) || (l->IsTransparent() && !bAlphaPass))
            continue;
        KytLink* child = l->GetChild();
        const bool savedCull = bCullTest;
        bool draw = false;
        bool chosen = false;
        // Only plain and no-handle parts are culled and coloured here. Solid parts and other kinds
        // fall to the last branch and are drawn without culling, except in pass 1. Neither focus
        // skipping nor the sphere test applies.
        if (l->nType == KYT_LINK_PART || l->nType == KYT_LINK_NOHANDLE) {
            if (nTargetPass != 2) {
                const int cull = CheckCulling(l, bContributionOn);
                if (cull == 0) {
                    bCullTest = savedCull;
                    continue;
                }
                if (cull == 2) {
                    if ((eDrawType == DRAWTYPE_MATERIAL || eDrawType == DRAWTYPE_RECYCLE) &&
                        !bColorSet)
                        chosen = ChangeMaterialColor(l);
                    draw = true;
                }
            }
        } else if (l->nType == KYT_LINK_HUMAN) {
            DrawLinkHuman(l, true);
            bCullTest = savedCull;
            continue;
        } else {
            draw = nTargetPass != 1;
        }
        DrawWithSwitches(l, draw, [&] {
            if (child)
                DrawLinkActive(child, false);
        });
        bCullTest = savedCull;
        ReleaseColor(chosen);
    }
}

void KytLinkContents::DrawLinkHuman(KytLink* link, bool single)
{
    // Clipping is turned off only at the outermost call, for the whole human subtree. The nested
    // calls for child chains leave it alone.
    const bool unclip = single && bClipEnabled;
    if (unclip) {
        DisableClipPlanes();
        bClipEnabled = false;
    }
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!IsShown(l))
            continue;
        KytLink* child = l->GetChild();
        if (!bDrawFocusInWalk && IsFocus(*this, l)) {
            if (child)
                DrawLinkHuman(child, false);
            continue;
        }
        const bool savedCull = bCullTest;
        const bool savedEcho = bEchoActive;
        // Human links are culled even in pass 2. A result of 1 skips the shape but walks the
        // children.
        const int cull = CheckCulling(l, bContributionOn);
        if (cull == 0) {
            bCullTest = savedCull;
            continue;
        }
        const bool switched = l == pFocusLink1 && eDrawType == DRAWTYPE_WIREBOX;
        if (switched) {
            eDrawType = DRAWTYPE_BOX;
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
        if (cull == 2 && l->pShape) {
            // bEchoActive is set for an active human link's shape and the rest of its subtree, and
            // restored once that subtree is done.
            if (l->bActive)
                bEchoActive = true;
            KytPickNames::LoadName(l);
            glPushMatrix();
            KytOgl::MultMatrix(l->mech);
            DrawShapeHuman(l);
            glPopMatrix();
        }
        if (child)
            DrawLinkHuman(child, false);
        if (switched) {
            eDrawType = DRAWTYPE_WIREBOX;
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        bEchoActive = savedEcho;
        bCullTest = savedCull;
    }
    if (unclip) {
        bClipEnabled = true;
        SetClipPlanes(true);
        if (bViewClip)
            glEnable(GL_CLIP_PLANE5);
    }
}

void KytLinkContents::ReleaseColor(bool chosenHere)
{
    // Only the level that chose the colour clears it, along with its opaque and blend flags.
    if (!chosenHere)
        return;
    bColorSet = false;
    pColor = nullptr;
    bColorOpaque = false;
    bColorBlend = false;
}

void KytLinkContents::DrawTargetOnlyMode(KytLink* root, int targetMode)
{
    KytStack<KytLink>* targets = KytScenes::pTargetStack;
    // Wire-box-only mode draws the targets' boxes and the whole tree's boxes whatever targetMode
    // is.
    if (bWireBoxOnly) {
        glPushAttrib(GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        nTargetPass = 1;
        if (targets)
            for (KytLink* t : *targets)
                if (t)
                    DrawWireBox(t, true);
        nTargetPass = 2;
        DrawWireBox(root, true);
        glPopAttrib();
        return;
    }
    KytStack<KytLink> local;
    // targetMode 2 skips the targets, and targetMode 1 skips the rest of the tree.
    if (targetMode != 2 && targets && !targets->IsEmpty()) {
        bCullTest = true;
        nTargetPass = 1;
        if (eDrawType == DRAWTYPE_SHADE || eDrawType == DRAWTYPE_CUSTOM_COLOR) {
            for (KytLink* target : *targets) {
                if (!target)
                    continue;
                bool transparent = false;
                // A target counts as transparent when it, or any ancestor up to and including the
                // nearest assembly, is transparent.
                for (const KytLink* l = target; l; l = l->GetParent()) {
                    if (l->IsTransparent()) {
                        transparent = true;
                        break;
                    }
                    if (l->nType == KYT_LINK_ASSEMBLY)
                        break;
                }
                if (transparent) {
                    local.Push(target);
                } else {
                    // The transparent parts are collected before the opaque draw, which skips them
                    // because bAlphaPass is false.
                    CollectTransparent(target, local);
                    bAlphaPass = false;
                    DrawLink(target, true);
                }
                // With alpha drawing off, the collected links are cleared and never drawn.
                if (!local.IsEmpty() && bDrawAlpha) {
                    glEnable(GL_BLEND);
                    glEnable(GL_DEPTH_TEST);
                    DrawAlphaLinks(&local);
                    glDisable(GL_BLEND);
                    bAlphaPass = false;
                }
                // Each target's transparent links are drawn once, after that target.
                local.RemoveAll();
            }
        } else if (eDrawType == DRAWTYPE_ALPHA_EDGE) {
            BeginAllTransparent();
            for (KytLink* target : *targets)
                if (target)
                    DrawLink(target, true);
            EndAllTransparent();
        } else {
            // Other draw types draw transparent links inline.
            bAlphaPass = true;
            for (KytLink* target : *targets)
                if (target)
                    DrawLink(target, true);
        }
    }
    if (targetMode != 1) {
        nTargetPass = 2;
        bCullTest = false;
        // In pass 2 DrawLink draws no part-type link. It draws only humans and the other kinds
        // while walking every subtree, without frustum tests.
        DrawLink(root, true);
    }
    local.RemoveAll();
}

void KytLinkContents::CollectTransparent(const KytLink* link, KytStack<KytLink>& local) const
{
    // Only visible part children are looked at. A transparent part is taken whole, without
    // searching below it. A non-part child's subtree is not searched.
    for (KytLink* c = link->GetChild(); c; c = c->GetNext()) {
        if (c->nType != KYT_LINK_PART || !c->IsVisible())
            continue;
        if (c->IsTransparent())
            local.Push(c);
        else
            CollectTransparent(c, local);
    }
}

// ---------------------------------------------------------------------------------------------
// Culling

int KytLinkContents::SphereInView(const WqVector3D& centre, double r,
                                  const WqVector3D& lookAt) const
{
    // Returns 0 when the sphere is outside the view rectangle, 1 when it is partly inside and 2
    // when it is wholly inside. P is the centre moved onto the plane through the look-at point
    // square to the view, and x and y are its offsets along the screen axes.
    const WqVector3D& D = vViewDir;
    const WqVector3D P = centre + D * (lfEyePlane - D.Dot(centre));
    const WqVector3D v = P - lookAt;
    const double x = std::fabs(v.Dot(vScreenAcross));
    const double y = std::fabs(v.Dot(vScreenUp));
    // In perspective the rectangle is the frustum's section at the look-at plane: a sphere
    // reaching beyond it is tested against the wider section at its far side, and only a
    // sphere whose near side is within the rectangle there counts as wholly inside.
    double outer = 1.0, inner = 1.0;
    if (pViewPort && pViewPort->GetProjectionMode() == 0) {
        const double dist = pViewPort->GetEyeDistance();
        if (dist > kTiny) {
            // depth is the centre's distance from the eye along the view. At an eye distance of 10
            // with the centre on the look-at plane and r of 2, outer is 1.2 and inner is 0.8. In
            // other projections both stay 1.
            const double depth = dist + lfEyePlane - D.Dot(centre);
            outer = std::max(1.0, (depth + r) / dist);
            inner = std::min(1.0, (depth - r) / dist);
        }
    }
    const double dx = std::max(0.0, x - lfHalfWidth * outer);
    const double dy = std::max(0.0, y - lfHalfHeight * outer);
    // This compares the distance from the widened rectangle to the centre with r. For example, a
    // half width of 10, x of 13 and r of 2 give dx = 3, and 9 > 4 culls the sphere.
    if (dx * dx + dy * dy > r * r)
        return 0;
    return inner > 0.0 && x + r <= lfHalfWidth * inner && y + r <= lfHalfHeight * inner ? 2 : 1;
}

int KytLinkContents::CheckCulling(KytLink* link, bool contribution)
{
    if (link->bGeomCenStale)
        link->SetGeomCEN();
    // vLinkCenter is left here for CheckNearestLink, which runs right after.
    vLinkCenter = link->mech.GetAbsPos(link->vGeomCen);
    const double r = link->GetRadius();
    const bool hasShape = link->pShape != nullptr;
    const bool hasChild = link->GetChild() != nullptr;
    const KytCamera* camera = CameraOf(pViewPort);
    if (bCullTest && camera) {
        const int in = SphereInView(vLinkCenter, r, camera->GetLookAtPosition());
        if (in == 0)
            return hasShape ? 1 : 0;
        if (in == 2 && hasChild)
            bCullTest = false;
    }
    // In odd-numbered draw types, a small shaped link below the contribution threshold is drawn as
    // a box instead. For example, with a threshold of 5, a link of radius 3 becomes a box, and the
    // result is 1 if it has children, otherwise 0.
    if ((eDrawType & 1) && !Sphere.bSphereMode && !link->bHighlight && contribution && hasShape &&
        r < lfContRate) {
        if (eContributionBoxMode == BOXMODE_WIRE) {
            glPushAttrib(GL_LIGHTING_BIT);
            glDisable(GL_LIGHTING);
            DrawSingleWireBox(link);
            glPopAttrib();
        } else if (eContributionBoxMode == BOXMODE_SOLID) {
            DrawSingleBox(link);
        }
        return hasChild ? 1 : 0;
    }
    return 2;
}

bool KytLinkContents::CheckNearestLink(const KytLink* link)
{
    // Returns true when the link lies outside the sphere and must be skipped. A box is drawn for
    // it when nBoxMode is 1.
    if (!link->pShape)
        return false;
    const WqVector3D centre(Sphere.vCenter[0], Sphere.vCenter[1], Sphere.vCenter[2]);
    if ((vLinkCenter - centre).Length() <= Sphere.lfRadius + link->GetRadius())
        return false;
    if (Sphere.nBoxMode == 1) {
        glPushAttrib(GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        DrawSingleWireBox(link);
        glPopAttrib();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Boxes and selection

void KytLinkContents::DrawWireBox(KytLink* link, bool single)
{
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!IsShown(l))
            continue;
        const bool savedCull = bCullTest;
        // No contribution boxes are drawn here.
        const int cull = CheckCulling(l, false);
        if (cull == 2 && l->pShape)
            DrawSingleWireBox(l);
        // A human link culled away still has its children walked.
        if (cull == 0 && l->nType != KYT_LINK_HUMAN) {
            bCullTest = savedCull;
            continue;
        }
        if (KytLink* child = l->GetChild())
            DrawWireBox(child, false);
        bCullTest = savedCull;
    }
}

void KytLinkContents::DrawSingleWireBox(const KytLink* link) const
{
    if (!link || !link->bHasBox)
        return;
    KytPickNames::LoadName(link);
    // A link without triangles keeps the current colour.
    if (const float* colour = FirstTriangleColor(link->pShape ? link->pShape->pRep : nullptr))
        glColor4fv(colour);
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    const WqVector3D* c = link->aBoxCorner;
    auto vertex = [&](int k) { KytSelectGl::Vertex3d(c[k].x, c[k].y, c[k].z); };
    KytSelectGl::Begin(GL_LINE_STRIP);
    // The first strip loops the four corners with bit 2 clear, the second the four with it set,
    // and the line pairs join each corner k to corner k+4.
    for (int k : {0, 1, 3, 2, 0})
        vertex(k);
    KytSelectGl::End();
    KytSelectGl::Begin(GL_LINE_STRIP);
    for (int k : {4, 5, 7, 6, 4})
        vertex(k);
    KytSelectGl::End();
    KytSelectGl::Begin(GL_LINES);
    for (int k : {0, 1, 3, 2}) {
        vertex(k);
        vertex(k + 4);
    }
    KytSelectGl::End();
    glPopMatrix();
}

void KytLinkContents::DrawSingleBox(const KytLink* link) const
{
    if (!link || !link->bHasBox)
        return;
    KytPickNames::LoadName(link);
    if (const float* colour = FirstTriangleColor(link->pShape ? link->pShape->pRep : nullptr)) {
        // When lit, the colour goes into the front material. When unlit, it goes into the current
        // colour.
        if (bLighting)
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        else
            glColor4fv(colour);
    }
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    // Faces in the order of the kernel's box normals: -x, +x, -y, +y, -z, +z.
    static const int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    KytSelectGl::Begin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        const WqVector3D& n = link->aBoxNormal[f];
        glNormal3d(n.x, n.y, n.z);
        for (int k : kFaces[f]) {
            const WqVector3D& p = link->aBoxCorner[k];
            KytSelectGl::Vertex3d(p.x, p.y, p.z);
        }
    }
    KytSelectGl::End();
    glPopMatrix();
}

void KytLinkContents::PickDraw(const KytLink* link)
{
    // A link without triangles draws nothing, and the clip planes are left as they were.
    if (!link || !link->pShape || !link->pShape->pRep || link->pShape->pRep->aTriangle.empty())
        return;
    const KytShapeRep& rep = *link->pShape->pRep;
    // Clip planes are enabled so that clipped-away geometry cannot be picked. They are disabled
    // again at the end.
    bClipEnabled = EnableClipPlanes();
    glLoadName(1);
    glPushName(KytPickNames::Name(link));
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    // The name stack reads 1, the link's name, then 6 and a vertex index for the vertex marks, or
    // 5 and a triangle index for the triangles.
    if (bPointMode && link->bHighlight && link->nType == KYT_LINK_PART && !rep.aVertex.empty()) {
        glPushName(6);
        glPushName(0xFFFFFFFFu);
        const uint32_t first =
            KytPickNames::NameRange(rep.aVertex.data(), sizeof(KytPoint), rep.aVertex.size());
        for (size_t i = 0; i < rep.aVertex.size(); ++i) {
            // When NameRange returns kUnnamed, every entry loads kUnnamed. Otherwise entries are
            // numbered on from the first name.
            glLoadName(first == KytPickNames::kUnnamed ? first : first + static_cast<uint32_t>(i));
            glPushMatrix();
            KytOgl::Translate(rep.aVertex[i]);
            KytOgl::DrawBox(fPointMarkSize, fPointMarkSizeNeg);
            glPopMatrix();
        }
        glPopName();
        glPopName();
    }
    glPushName(5);
    glPushName(0xFFFFFFFFu);
    float dir[3];
    LocalViewDir(link, dir);
    // Back-facing triangles are left out only when RejectBackFaces allows it.
    const bool reject = RejectBackFaces(false);
    const uint32_t first = KytPickNames::NameRange(rep.aTriangle.data(), sizeof(KytTriangle),
                                                   rep.aTriangle.size());
    for (size_t i = 0; i < rep.aTriangle.size(); ++i) {
        const KytTriangle& t = rep.aTriangle[i];
        if (reject && CheckBackFace(t, dir))
            continue;
        glLoadName(first == KytPickNames::kUnnamed ? first : first + static_cast<uint32_t>(i));
        KytSelectGl::Begin(GL_TRIANGLES);
        KytOgl::DrawWire(t);
        KytSelectGl::End();
    }
    glPopName();
    glPopName();
    glPopMatrix();
    glPopName();
    if (bClipEnabled)
        DisableClipPlanes();
}
