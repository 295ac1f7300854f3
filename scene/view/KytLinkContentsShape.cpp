// Shape drawing of the part-tree contents: one link's shape in the current draw type.

#include <cmath>
#include <functional>
#include <vector>

#include "scene/annotation/AuxAxis.h"
#include "scene/annotation/AuxCamera.h"
#include "scene/annotation/AuxDatum.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

namespace {
// Draws one link of the part tree in the current draw type. DrawSingleLink sends cameras, work
// axes and datums to their glyph objects and hands every other shaped link to DrawShape. DrawShape
// applies clipping, the pick name and the link's matrix, then chooses one emitter by eDrawType and
// finishes with the highlight axis and the section outline. The emitters share member state:
// bLighting, bAlphaPass and fAlphaValue choose how colours go out, and ChangeMaterialColor must
// fill pColor and bColorSet before DrawTrianglesMaterial2 or DrawTrianglesRecycle can draw
// anything. Colour indices are resolved through TableColor, and geometry goes out through
// KytSelectGl.
constexpr double kTiny = 2.220446e-16;
// Emission added by DrawShape and DrawShapeHuman while the echo flag and lighting are both on;
// kNoEmission puts the emission back to none afterwards.
const float kEcho[4] = {0.25f, 0.1f, 0.1f, 1.0f};
const float kNoEmission[4] = {0, 0, 0, 1};
const float kBlack[4] = {0, 0, 0, 1};
const float kWhite[4] = {1, 1, 1, 1};
const float kSectionRed[4] = {1, 0, 0, 1};

// Palette that ChangeMaterialColor stores in pColor. The fourth value is the alpha, so the 0.3 and
// 0.5 entries are the translucent cases.
const float kMatRed[4] = {1, 0, 0, 1};
const float kMatWhiteAlpha[4] = {1, 1, 1, 0.3f};
const float kMatBlueAlpha[4] = {0, 0, 0.8f, 0.3f};
const float kRecycleWhite[4] = {1, 1, 1, 1};
const float kRecycleGreen[4] = {0, 1, 0, 0.5f};

// The visibility rule applied to some bit word of the link.
bool LayerBits(const KytLink* link, unsigned bits)
{
    // Part links count only the bits inside the layer mask; any other link is visible whenever any
    // bit of the word is set.
    if (link->nType == KYT_LINK_PART)
        return (bits & KytVisual::uLayerMask) != 0;
    return bits != 0;
}

bool HasEdges(const KytShapeRep* rep)
{
    // The line pictures walk pNeighbor, so a rep without the neighbour flag, or a null rep, gets
    // no edges and those emitters draw nothing for it.
    return rep && (rep->uFlags & KYT_REP_NEIGHBORS) != 0;
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Sends a triangle's corners with a normal only when its pointer changes.
void Corners(const KytTriangle& t, const float*& lastNormal)
{
    for (int k = 0; k < 3; ++k) {
        // Normals are compared by pointer, so corners that share one normal object send it once. A
        // null normal keeps whatever normal was last sent.
        const float* n = t.pNormal[k] ? t.pNormal[k]->fv() : nullptr;
        if (n && n != lastNormal) {
            glNormal3fv(n);
            lastNormal = n;
        }
        KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
    }
}

// One GL_TRIANGLES block, a colour set only where the colour index changes. A first material
// goes before the block: a material set inside a block widens every vertex GL stores after
// it, and most shapes have one colour. A first plain colour goes inside, ahead of the first
// vertex: set between blocks it changes the vertex layout GL has just reset after drawing,
// and Mesa then copies its whole vertex store.
template <class Colour, class Skip>
void EmitColourRuns(const std::vector<KytTriangle>& triangles, bool material, Colour colour,
                    Skip skip)
{
    // Example: colours 2, 2, 5 give colour(2) once before the loop, no call for the second
    // triangle and colour(5) at the third. The -1 start means the first index always counts as a
    // change.
    int lastColor = -1;
    if (material && !triangles.empty()) {
        lastColor = triangles[0].uColor;
        colour(triangles[0].uColor);
    }
    const float* lastNormal = nullptr;
    KytSelectGl::Begin(GL_TRIANGLES);
    if (!material && !triangles.empty()) {
        lastColor = triangles[0].uColor;
        colour(triangles[0].uColor);
    }
    for (const KytTriangle& t : triangles) {
        if (skip(t))
            continue;
        if (t.uColor != lastColor) {
            lastColor = t.uColor;
            colour(t.uColor);
        }
        Corners(t, lastNormal);
    }
    KytSelectGl::End();
}

const KytCustomColorEntry* CustomEntry(const KytLink* link)
{
    // Returns the link's table entry, or null when there is nothing to use, in which case
    // DrawCustomColor and DrawCustomAlphaColor return false.
    const int index = link->nCustomColor;
    // A negative index counts as beyond the table.
    if (index < 0)
        return nullptr;
    const KytCustomColorEntry* entry = KytScenes::ColorTable.Get(static_cast<unsigned>(index));
    if (!entry)
        return nullptr;
    // A hidden entry is dropped only while the visibility switch is enabled; with the switch off,
    // hidden entries still colour the link.
    if (!entry->bVisible && KytCustomColor::IsEnableVisible())
        return nullptr;
    return entry;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

const float* KytLinkContents::TableColor(unsigned index)
{
    // Returns null when there is no table, when the index is past its end, or when the material
    // has no colour. Callers then leave the current colour in place.
    if (!KytColor::matarray || index >= KytColor::uArraySize)
        return nullptr;
    const KytMaterial& m = KytColor::matarray[index];
    return m.bHasColor ? m.afColor : nullptr;
}

const float* KytLinkContents::FirstTriangleColor(const KytShapeRep* rep)
{
    if (!rep || rep->aTriangle.empty())
        return nullptr;
    return TableColor(rep->aTriangle[0].uColor);
}

void KytLinkContents::LocalViewDir(const KytLink* link, float dir[3]) const
{
    // Multiplying by the transpose of the link's rotation takes the world view direction into the
    // link's own frame, where the triangle normals live. A null link keeps the world direction.
    WqVector3D d = link ? link->mech.mRot.Transpose().Multi(vViewDir) : vViewDir;
    // A vector too short to normalise is passed on unchanged rather than divided by its near-zero
    // length.
    if (d.Length() > kTiny)
        d.Normarize();
    dir[0] = static_cast<float>(d.x);
    dir[1] = static_cast<float>(d.y);
    dir[2] = static_cast<float>(d.z);
}

bool KytLinkContents::RejectBackFaces(bool cut) const
{
    // Back faces are culled only for uncut shapes in a nonzero projection mode while back-face
    // drawing is off. A cut shape shows its inside, so it keeps every triangle.
    return !cut && pViewPort && pViewPort->GetProjectionMode() != 0 && pOgl &&
           !pOgl->IsDrawBackFace();
}

// ---------------------------------------------------------------------------------------------
// Dispatch

bool KytLinkContents::DrawSingleLink(KytLink* link)
{
    switch (link->nType) {
    case KYT_LINK_CAMERA: {
        const KytLink* child = link->GetChild();
        // A camera whose only child is a camera with no children of its own is not drawn.
        if (child && child->nType == KYT_LINK_CAMERA && !child->GetChild())
            break;
        // Outside the material and recycle types, only the focus camera is drawn once a focus link
        // is set.
        if (eDrawType != DRAWTYPE_MATERIAL && eDrawType != DRAWTYPE_RECYCLE && pFocusLink1 &&
            link != pFocusLink1)
            break;
        pCameraGlyph->Draw(link);
        break;
    }
    case KYT_LINK_WORKAXIS: {
        const KytLink* parent = link->GetParent();
        // The work axis is shown when it is enabled and either the link or its parent is
        // highlighted.
        if (pWorkAxis->IsDraw() && (link->bHighlight || (parent && parent->bHighlight))) {
            glPushMatrix();
            KytOgl::MultMatrix(link->mech);
            pWorkAxis->Draw();
            glPopMatrix();
        }
        break;
    }
    case KYT_LINK_DATUM:
        // Datums are left out while clipping is on.
        if (!bClipEnabled)
            pDatum->Draw(link);
        break;
    default:
        if (link->pShape) {
            // A solid part met during the alpha pass is drawn opaque, with blending off and depth
            // writes on, so it hides what lies behind it; the pushed attributes restore the pass's
            // state afterwards.
            if (link->nType == KYT_LINK_SOLIDPART && bAlphaPass) {
                glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
                glEnable(GL_DEPTH_TEST);
                DrawShape(link);
                glDepthMask(GL_FALSE);
                glPopAttrib();
            } else {
                DrawShape(link);
            }
        } else if (link->nType != KYT_LINK_SOLIDPART && link->bHighlight) {
            // A highlighted link without a shape, other than a solid part, still shows its axis in
            // its own frame.
            glPushMatrix();
            KytOgl::MultMatrix(link->mech);
            pAxis->Draw();
            glPopMatrix();
        }
        break;
    }
    // Returns true for every link type.
    return true;
}

void KytLinkContents::DrawPointMarks(const KytShapeRep* rep) const
{
    // Both faces get the mark colour only when back faces are drawn without their own back colour.
    const GLenum face =
        pOgl && pOgl->IsDrawBackFace() && !bBackFaceColor ? GL_FRONT_AND_BACK : GL_FRONT;
    glMaterialfv(face, GL_AMBIENT_AND_DIFFUSE, afBoxColor[1]);
    for (const KytPoint& p : rep->aVertex) {
        glPushMatrix();
        KytOgl::Translate(p);
        // Each mark is a small box centred on a vertex, sized by the two point-mark members.
        KytOgl::DrawBox(fPointMarkSize, fPointMarkSizeNeg);
        glPopMatrix();
    }
}

void KytLinkContents::DrawShape(const KytLink* link)
{
    const KytShape* shape = link->pShape;
    if (!shape || !shape->pRep)
        return;
    const KytShapeRep* rep = shape->pRep;
    bool cut = false;
    // CheckClipping can drop the whole link; otherwise it sets cut when a clip plane passes
    // through the link.
    if (bClipEnabled && CheckClipping(link, cut))
        return;
    // The pick name is loaded before any geometry, so selection reports this link.
    KytPickNames::LoadName(link);
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    // The echo emission is a lighting material, so it is applied only while lighting is on.
    const bool echo = bEchoActive && bLighting;
    if (echo)
        glMaterialfv(nMaterialFace, GL_EMISSION, kEcho);
    const bool layered = link->nType == KYT_LINK_PART;
    switch (eDrawType) {
    case DRAWTYPE_BOX: DrawBox(rep); break;
    case DRAWTYPE_WIREBOX: DrawBoxWire(rep); break;
    case DRAWTYPE_EDGE: DrawEdge(link, shape); break;
    case DRAWTYPE_HIDDENLINE: DrawTrianglesHiddenLine(link, shape, cut); break;
    case DRAWTYPE_SHADE_EDGE: DrawTrianglesWithEdge(link, shape, cut); break;
    case DRAWTYPE_ALPHA_EDGE: DrawAlphaEdge(link, shape, cut); break;
    // Only part links use the custom table. When DrawCustomColor refuses, nothing is drawn and cut
    // is cleared so no section outline follows.
    case DRAWTYPE_CUSTOM_COLOR:
        if (!layered)
            DrawTriangles(link, shape, cut);
        else if (!DrawCustomColor(link, shape, cut))
            cut = false;
        break;
    case DRAWTYPE_MATERIAL:
        if (layered)
            DrawTrianglesMaterial2(link, shape, cut);
        else
            DrawTriangles(link, shape, cut);
        break;
    case DRAWTYPE_RECYCLE:
        if (layered)
            DrawTrianglesRecycle(link, shape, cut);
        else
            DrawTriangles(link, shape, cut);
        break;
    case DRAWTYPE_PROPERTY_13:
    case DRAWTYPE_PROPERTY_12:
    case DRAWTYPE_PROPERTY_44: {
        // The property draw types show a link when it has no property record or when the chosen
        // flag byte is set.
        const int byte = eDrawType == DRAWTYPE_PROPERTY_13 ? 13
                         : eDrawType == DRAWTYPE_PROPERTY_12 ? 12 : 44;
        if (!link->pProperty || link->pProperty->abFlag[byte])
            DrawTriangles(link, shape, cut);
        break;
    }
    default: DrawTriangles(link, shape, cut); break;
    }
    if (echo)
        glMaterialfv(nMaterialFace, GL_EMISSION, kNoEmission);
    // Drawn inside the link's matrix, so the axis sits at the link's origin; point marks appear
    // only for highlighted part links in point mode.
    if (link->bHighlight && link->nType != KYT_LINK_SOLIDPART) {
        pAxis->Draw();
        if (bPointMode && layered)
            DrawPointMarks(rep);
    }
    // The outline is computed in link-local coordinates, so it must come before glPopMatrix.
    if (cut && bSectionLine && !link->bNoClip)
        DrawSectionLine(link);
    glPopMatrix();
}

void KytLinkContents::DrawShapeHuman(const KytLink* link)
{
    const KytShape* shape = link->pShape;
    if (!shape || !shape->pRep)
        return;
    const KytShapeRep* rep = shape->pRep;
    const bool transparent = link->IsTransparent();
    // A transparent manikin gets no echo emission.
    const bool echo = bEchoActive && bLighting && !transparent;
    if (echo)
        glMaterialfv(nMaterialFace, GL_EMISSION, kEcho);
    switch (eDrawType) {
    case DRAWTYPE_BOX:
        // Transparent boxes blend additively with depth writes off, so overlapping segments
        // brighten rather than hide each other.
        if (transparent) {
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            DrawSimpleHuman(link);
            glDepthMask(GL_TRUE);
            glPopAttrib();
        } else {
            DrawSimpleHuman(link);
        }
        break;
    case DRAWTYPE_WIREBOX: DrawBoxWire(rep); break;
    case DRAWTYPE_EDGE: DrawEdge(link, shape); break;
    case DRAWTYPE_HIDDENLINE: DrawTrianglesHiddenLine(link, shape, false); break;
    case DRAWTYPE_SHADE_EDGE: DrawTrianglesWithEdge(link, shape, false); break;
    case DRAWTYPE_ALPHA_EDGE: DrawAlphaEdge(link, shape, false); break;
    default:
        // Passing cut as true makes RejectBackFaces return false, so no triangle is culled.
        if (!transparent || !bLighting) {
            // A manikin is drawn whole: its segments are thin and back faces show through gaps.
            DrawTriangles(link, shape, true);
        } else {
            // The alpha members are saved and restored, so the caller's pass settings hold again
            // once this link is done.
            const bool savedAlphaPass = bAlphaPass;
            const float savedAlpha = fAlphaValue;
            glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
            glDepthMask(GL_FALSE);
            fAlphaValue = link->fAlpha;
            bAlphaPass = true;
            // The first triangle's colour with the link's alpha is set before drawing;
            // DrawTriangles then sets it again per colour run through its alpha branch.
            if (const float* c = FirstTriangleColor(rep)) {
                const float colour[4] = {c[0], c[1], c[2], fAlphaValue};
                glMaterialfv(nMaterialFace, GL_AMBIENT_AND_DIFFUSE, colour);
            }
            DrawTriangles(link, shape, false);
            glDepthMask(GL_TRUE);
            glPopAttrib();
            bAlphaPass = savedAlphaPass;
            fAlphaValue = savedAlpha;
        }
        break;
    }
    if (echo)
        glMaterialfv(nMaterialFace, GL_EMISSION, kNoEmission);
}

void KytLinkContents::DrawSimpleHuman(const KytLink* link) const
{
    const KytShapeRep* rep = link->pShape ? link->pShape->pRep : nullptr;
    if (!rep)
        return;
    // Each rule reads only characters the name has.
    const std::string& n = link->name;
    // at returns false past the end of the name, so short names simply fail each test.
    auto at = [&](size_t i, char c) { return n.size() > i && n[i] == c; };
    // A name with '_' second or third, or starting with 'w', is drawn unscaled.
    bool plain = at(1, '_') || at(2, '_') || at(0, 'w');
    float sx = 1, sy = 1, sz = 1;
    if (!plain) {
        // Example: a name whose fourth to sixth characters are "s_p" is scaled 0.7, 0.9, 0.7 about
        // the link's origin.
        if (at(3, 's') && at(4, '_') && at(5, 'p')) {
            sx = 0.7f, sy = 0.9f, sz = 0.7f;
        } else if (at(3, 's') && at(4, 't') && at(5, '_') && at(6, 'p')) {
            sx = 0.8f, sy = 0.9f, sz = 1.0f;
        } else if (at(0, 'u') && at(1, 'p') && (at(2, 'R') || at(2, 'L')) && at(3, 'l')) {
            sx = 0.6f, sy = 1.0f, sz = 1.0f;
        }
    }
    glPushAttrib(GL_ENABLE_BIT);
    glPushMatrix();
    if (!plain) {
        // Non-uniform scaling stretches the box normals; GL_NORMALIZE rescales them to unit length
        // for lighting, and the enable bit is restored by glPopAttrib.
        glEnable(GL_NORMALIZE);
        glScalef(sx, sy, sz);
    }
    DrawBox(rep);
    glPopMatrix();
    glPopAttrib();
}

// ---------------------------------------------------------------------------------------------
// Triangle emitters

void KytLinkContents::DrawTriangles(const KytLink* link, const KytShape* shape, bool cut)
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!rep)
        return;
    // Textured reps take their own path, and no table colours or emission are applied to them.
    if (rep->pTexture) {
        DrawTexture(link, shape, cut);
        return;
    }
    // The direction is filled in only when culling is on; otherwise it is never read.
    float dir[3] = {0, 0, 1};
    const bool reject = RejectBackFaces(cut);
    if (reject)
        LocalViewDir(link, dir);
    // Emission is a grey of fEmissionLevel in each channel, e.g. a level of 0.4 gives 0.4, 0.4,
    // 0.4, 1, and is reset after the draw.
    const bool emissive = bLighting && LayerBits(link, link->visual.uEmission);
    if (emissive) {
        const float e = link->fEmissionLevel;
        const float emission[4] = {e, e, e, 1.0f};
        glMaterialfv(nMaterialFace, GL_EMISSION, emission);
    }
    const bool lighting = bLighting;
    const bool alpha = bAlphaPass;
    const GLenum face = static_cast<GLenum>(nMaterialFace);
    // Unlit draws send plain colours. Lit draws set materials, with the alpha replaced by
    // fAlphaValue during the alpha pass, so a 0.3 alpha value makes every colour run 30 percent
    // opaque.
    auto colour = [&](uint16_t index) {
        if (const float* c = TableColor(index)) {
            if (!lighting) {
                glColor4fv(c);
            } else if (alpha) {
                const float a[4] = {c[0], c[1], c[2], fAlphaValue};
                KytSelectGl::Material(face, GL_AMBIENT_AND_DIFFUSE, a);
            } else {
                KytSelectGl::Material(face, GL_AMBIENT_AND_DIFFUSE, c);
            }
        }
    };
    // The material flag follows lighting: lit draws set their first colour before glBegin and
    // unlit ones inside it.
    EmitColourRuns(rep->aTriangle, lighting, colour,
                   [&](const KytTriangle& t) { return reject && CheckBackFace(t, dir); });
    if (emissive)
        glMaterialfv(nMaterialFace, GL_EMISSION, kNoEmission);
}

void KytLinkContents::DrawTexture(const KytLink* link, const KytShape* shape, bool cut)
{
    const KytShapeRep* rep = shape->pRep;
    const KytTexture* tex = rep->pTexture.get();
    // The pixel buffer must hold three bytes per texel; a 4 by 2 texture needs at least 24 bytes.
    // An unusable texture still draws its triangles, untextured, in white.
    const bool usable = tex && tex->nWidth > 0 && tex->nHeight > 0 &&
                        tex->rgb.size() >= size_t(tex->nWidth) * size_t(tex->nHeight) * 3;
    float dir[3] = {0, 0, 1};
    const bool reject = RejectBackFaces(cut);
    if (reject)
        LocalViewDir(link, dir);
    // A white base is set in whichever way the lighting mode reads colour.
    if (bLighting)
        glMaterialfv(nMaterialFace, GL_AMBIENT_AND_DIFFUSE, kWhite);
    else
        glColor4fv(kWhite);
    GLint alignment = 4;
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    if (usable) {
        // One level only: a mipmapping filter would leave the texture incomplete. RGB rows
        // are packed tight.
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glEnable(GL_TEXTURE_2D);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, tex->nWidth, tex->nHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     tex->rgb.data());
    }
    // The same normal de-duplication as Corners, with a texture coordinate sent before each
    // vertex.
    const float* lastNormal = nullptr;
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const KytTriangle& t : rep->aTriangle) {
        if (reject && CheckBackFace(t, dir))
            continue;
        for (int k = 0; k < 3; ++k) {
            const float* n = t.pNormal[k] ? t.pNormal[k]->fv() : nullptr;
            if (n && n != lastNormal) {
                glNormal3fv(n);
                lastNormal = n;
            }
            glTexCoord2fv(t.afTexCoord[k]);
            KytSelectGl::Vertex3fv(t.pVertex[k]->fv());
        }
    }
    KytSelectGl::End();
    // Only state that was changed is put back, using the alignment and filter saved above.
    if (usable) {
        glDisable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
}

void KytLinkContents::DrawTrianglesAlpha(const KytShape* shape, bool reject, const float dir[3])
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!rep)
        return;
    const GLenum face = static_cast<GLenum>(nMaterialFace);
    // Every colour run is a material with fAlphaValue as its alpha, whatever the lighting flag
    // says.
    auto colour = [&](uint16_t index) {
        if (const float* c = TableColor(index)) {
            const float a[4] = {c[0], c[1], c[2], fAlphaValue};
            KytSelectGl::Material(face, GL_AMBIENT_AND_DIFFUSE, a);
        }
    };
    EmitColourRuns(rep->aTriangle, true, colour,
                   [&](const KytTriangle& t) { return reject && CheckBackFace(t, dir); });
}

void KytLinkContents::DrawTrianglesIllustration(const KytTriangle* triangles, unsigned count,
                                                bool rejectBack, const float dir[3]) const
{
    // lastColor is an int so that -1 can stand for no colour yet.
    int lastColor = -1;
    bool inBackRun = false;
    KytSelectGl::Begin(GL_TRIANGLES);
    for (unsigned i = 0; i < count; ++i) {
        const KytTriangle& t = triangles[i];
        // CheckBackFace is consulted only when culling or back colouring needs it.
        const bool back = (rejectBack || bBackFaceColor) && CheckBackFace(t, dir) != 0;
        if (back && rejectBack)
            continue;
        // Consecutive back faces share one glColor call for the back colour.
        if (back && bBackFaceColor) {
            if (!inBackRun) {
                glColor4fv(afPartBackFaceColor);
                inBackRun = true;
                // Resetting lastColor forces the next front triangle to send its colour again;
                // e.g. colour 3, a back face, then colour 3 again makes three glColor calls.
                lastColor = -1;
            }
        } else {
            inBackRun = false;
            if (t.uColor != lastColor) {
                lastColor = t.uColor;
                if (const float* c = TableColor(t.uColor))
                    glColor4fv(c);
            }
        }
        KytOgl::DrawWire(t);
    }
    KytSelectGl::End();
}

void KytLinkContents::DrawTrianglesNoColorStatic(const KytTriangle* triangles, unsigned count,
                                                 bool reject, const float dir[3],
                                                 const float rgb[3]) const
{
    // Every triangle gets this one colour; the hidden-line picture passes the background colour
    // here.
    glColor3fv(rgb);
    KytSelectGl::Begin(GL_TRIANGLES);
    for (unsigned i = 0; i < count; ++i) {
        if (reject && CheckBackFace(triangles[i], dir))
            continue;
        KytOgl::DrawWire(triangles[i]);
    }
    KytSelectGl::End();
}

void KytLinkContents::DrawTriangleOneColor(const KytLink* link, const KytShape* shape,
                                           bool cut) const
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!rep)
        return;
    float dir[3];
    // The direction is always computed, even when culling turns out to be off.
    LocalViewDir(link, dir);
    const bool reject = RejectBackFaces(cut);
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const KytTriangle& t : rep->aTriangle) {
        if (reject && CheckBackFace(t, dir))
            continue;
        KytOgl::DrawPolygon(&t);
    }
    KytSelectGl::End();
}

bool KytLinkContents::ChangeMaterialColor(const KytLink* link)
{
    // Returns false for every other draw type and leaves the stored colour as it was.
    if (eDrawType == DRAWTYPE_MATERIAL) {
        const void* mine = link->pProperty ? link->pProperty->pMaterial : nullptr;
        const void* focus =
            pFocusLink1 && pFocusLink1->pProperty ? pFocusLink1->pProperty->pMaterial : nullptr;
        // Materials are compared by pointer: a link sharing the focus link's material is solid
        // red, one with any other material is translucent white, and one with none is translucent
        // blue with additive blending.
        if (mine && focus && mine == focus) {
            pColor = kMatRed;
            bColorOpaque = true;
            bColorBlend = true;
        } else if (mine) {
            pColor = kMatWhiteAlpha;
            bColorOpaque = false;
            bColorBlend = true;
        } else {
            pColor = kMatBlueAlpha;
            bColorOpaque = false;
            bColorBlend = false;
        }
    } else if (eDrawType == DRAWTYPE_RECYCLE) {
        bColorBlend = true;
        if (!link->pProperty) {
            pColor = kMatWhiteAlpha;
            bColorOpaque = false;
        } else {
            // Example: a rate of 0.45 is not below the threshold, is above 0.3 and at most 0.6, so
            // the link is translucent blue.
            const double r = link->pProperty->dRecycleRate;
            if (r < kTiny) {
                pColor = kMatRed;
                bColorOpaque = true;
            } else if (r <= 0.3) {
                pColor = kRecycleWhite;
                bColorOpaque = true;
            } else if (r <= 0.6) {
                pColor = kMatBlueAlpha;
                bColorOpaque = false;
            } else {
                pColor = kRecycleGreen;
                bColorOpaque = false;
            }
        }
    } else {
        return false;
    }
    // Both draw helpers below do nothing until this flag is set.
    bColorSet = true;
    return true;
}

void KytLinkContents::DrawTrianglesMaterial2(const KytLink* link, const KytShape* shape, bool cut)
{
    if (!bColorSet || !pColor)
        return;
    // Opaque colours set only the front material and draw with depth writes on.
    if (bColorOpaque) {
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, pColor);
        DrawTriangleOneColor(link, shape, cut);
        return;
    }
    // Translucent colours colour both faces and keep depth writes off, so parts behind remain
    // visible; bColorBlend chooses normal or additive blending.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glBlendFunc(GL_SRC_ALPHA, bColorBlend ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, pColor);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    DrawTriangleOneColor(link, shape, cut);
    glDepthMask(GL_TRUE);
    glPopAttrib();
}

void KytLinkContents::DrawTrianglesRecycle(const KytLink* link, const KytShape* shape, bool cut)
{
    if (!bColorSet || !pColor)
        return;
    // The recycle colour ignores bColorOpaque and bColorBlend and turns no blending on, so its
    // alpha appears only where blending is already enabled.
    if (bLighting)
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, pColor);
    else
        glColor4fv(pColor);
    DrawTriangleOneColor(link, shape, cut);
}

// ---------------------------------------------------------------------------------------------
// Line pictures

void KytLinkContents::DrawSilhouette(const KytShape* shape, const float dir[3]) const
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!HasEdges(rep))
        return;
    // Smoothing is switched off again only if this call's switch-on reported success.
    const bool smooth = KytOgl::LineAntiAliasON();
    glLineWidth(KytOgl::fOutLineWidth);
    KytSelectGl::Begin(GL_LINES);
    // std::less gives a total order on pointers, so of two triangles that both flag a shared hard
    // edge only the one at the higher address emits it.
    std::less<const KytTriangle*> lower;
    for (const KytTriangle& t : rep->aTriangle) {
        // A triangle without a face normal counts as edge-on, so a zero product makes any of its
        // soft edges that has a neighbour with a face normal draw.
        const float a = t.pFaceNormal ? Dot(t.pFaceNormal->fv(), dir) : 0.0f;
        for (int e = 0; e < 3; ++e) {
            const KytTriangle* nb = t.pNeighbor[e];
            bool draw;
            // Hard edges always draw, including open ones with no neighbour. Soft edges draw only
            // where the two face normals lie on opposite sides of the view direction; e.g. 0.5 and
            // -0.2 give -0.1, which draws.
            if (t.uFlags & (KYT_TRI_HARD_EDGE01 << e))
                draw = !nb || lower(nb, &t);
            else
                draw = nb && nb->pFaceNormal && Dot(nb->pFaceNormal->fv(), dir) * a <= 0.0f;
            if (!draw)
                continue;
            KytSelectGl::Vertex3fv(t.pVertex[e]->fv());
            KytSelectGl::Vertex3fv(t.pVertex[(e + 1) % 3]->fv());
        }
    }
    KytSelectGl::End();
    if (smooth)
        KytOgl::LineAntiAliasOFF();
}

void KytLinkContents::DrawEdge(const KytLink* link, const KytShape* shape) const
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!HasEdges(rep))
        return;
    // The outline takes the first triangle's colour, if it has one.
    if (const float* c = FirstTriangleColor(rep))
        glColor4fv(c);
    float dir[3];
    LocalViewDir(link, dir);
    DrawSilhouette(shape, dir);
}

void KytLinkContents::DrawTrianglesHiddenLine(const KytLink* link, const KytShape* shape,
                                              bool cut) const
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!HasEdges(rep))
        return;
    float dir[3];
    LocalViewDir(link, dir);
    // The shape is painted in the background colour unless the view is moving and the fill is
    // switched off for motion.
    const float* back = KytScene::afBackColor;
    if (!bViewMoving || bDrawHiddenLinesShape)
        DrawTrianglesNoColorStatic(rep->GetTriangles(), rep->GetTriangleCount(),
                                   RejectBackFaces(cut), dir, back);
    // Each line channel is the opposite extreme of the background channel; a background of 0.9,
    // 0.2, 0.6 gives lines of 0, 1, 0.
    const float line[3] = {back[0] > 0.5f ? 0.0f : 1.0f, back[1] > 0.5f ? 0.0f : 1.0f,
                           back[2] > 0.5f ? 0.0f : 1.0f};
    glColor3fv(line);
    DrawSilhouette(shape, dir);
}

void KytLinkContents::DrawTrianglesWithEdge(const KytLink* link, const KytShape* shape,
                                            bool cut) const
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!HasEdges(rep))
        return;
    float dir[3];
    LocalViewDir(link, dir);
    // While the view moves, the fill can be skipped and only the outline drawn, in the first
    // triangle's colour.
    if (!bViewMoving || bDrawHiddenLinesShape) {
        DrawTrianglesIllustration(rep->GetTriangles(), rep->GetTriangleCount(),
                                  RejectBackFaces(cut), dir);
        glColor4fv(kBlack);
    } else if (const float* c = FirstTriangleColor(rep)) {
        glColor4fv(c);
    }
    DrawSilhouette(shape, dir);
}

void KytLinkContents::DrawAlphaEdge(const KytLink* link, const KytShape* shape, bool cut)
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    if (!HasEdges(rep))
        return;
    float dir[3];
    LocalViewDir(link, dir);
    if (!bViewMoving || bDrawHiddenLinesShape) {
        DrawTrianglesAlpha(shape, RejectBackFaces(cut), dir);
        // The outline material keeps the alpha-pass alpha, so it fades with the surface.
        const float black[4] = {0, 0, 0, fAlphaValue};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, black);
    } else if (const float* c = FirstTriangleColor(rep)) {
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
    }
    DrawSilhouette(shape, dir);
}

// ---------------------------------------------------------------------------------------------
// Boxes

void KytLinkContents::DrawBox(const KytShapeRep* rep) const
{
    if (!rep)
        return;
    if (const float* c = FirstTriangleColor(rep)) {
        if (bLighting)
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, c);
        else
            glColor4fv(c);
    }
    // The box spans boxMin to boxMax in the link's own frame.
    const float x0 = rep->boxMin.x, y0 = rep->boxMin.y, z0 = rep->boxMin.z;
    const float x1 = rep->boxMax.x, y1 = rep->boxMax.y, z1 = rep->boxMax.z;
    // Each row holds an outward normal followed by the four corners of one face.
    const float faces[6][3 + 12] = {
        {-1, 0, 0, x0, y0, z0, x0, y0, z1, x0, y1, z1, x0, y1, z0},
        {1, 0, 0, x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1},
        {0, -1, 0, x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1},
        {0, 1, 0, x0, y1, z0, x0, y1, z1, x1, y1, z1, x1, y1, z0},
        {0, 0, -1, x0, y0, z0, x0, y1, z0, x1, y1, z0, x1, y0, z0},
        {0, 0, 1, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1},
    };
    KytSelectGl::Begin(GL_QUADS);
    // The normal is sent once per face, before its four corners.
    for (const auto& f : faces) {
        glNormal3fv(f);
        for (int k = 0; k < 4; ++k)
            KytSelectGl::Vertex3fv(f + 3 + 3 * k);
    }
    KytSelectGl::End();
}

void KytLinkContents::DrawBoxWire(const KytShapeRep* rep) const
{
    if (!rep)
        return;
    if (const float* c = FirstTriangleColor(rep))
        glColor4fv(c);
    glLineWidth(1.0f);
    const float x0 = rep->boxMin.x, y0 = rep->boxMin.y, z0 = rep->boxMin.z;
    const float x1 = rep->boxMax.x, y1 = rep->boxMax.y, z1 = rep->boxMax.z;
    // A loop at each end in z, plus the four straight edges between them below, makes the twelve
    // edges of the box.
    for (float z : {z0, z1}) {
        KytSelectGl::Begin(GL_LINE_LOOP);
        KytSelectGl::Vertex3f(x0, y0, z);
        KytSelectGl::Vertex3f(x1, y0, z);
        KytSelectGl::Vertex3f(x1, y1, z);
        KytSelectGl::Vertex3f(x0, y1, z);
        KytSelectGl::End();
    }
    KytSelectGl::Begin(GL_LINES);
    for (float x : {x0, x1})
        for (float y : {y0, y1}) {
            KytSelectGl::Vertex3f(x, y, z0);
            KytSelectGl::Vertex3f(x, y, z1);
        }
    KytSelectGl::End();
}

// ---------------------------------------------------------------------------------------------
// Custom colours

bool KytLinkContents::DrawCustomColor(const KytLink* link, const KytShape* shape, bool cut)
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    const KytCustomColorEntry* entry = CustomEntry(link);
    // A lit and transparent entry is refused here; the caller then draws nothing and clears cut.
    if (!rep || !entry || (entry->bLit && entry->bTransparent))
        return false;
    const bool lit = entry->bLit;
    // Enable and line state are kept too: the outline switches line smoothing on.
    glPushAttrib((lit ? GL_COLOR_BUFFER_BIT : GL_LIGHTING_BIT) | GL_ENABLE_BIT | GL_LINE_BIT);
    // The back-face colour is set apart from the front colour only while back faces are drawn with
    // their own colour.
    if (pOgl && pOgl->IsDrawBackFace() && bBackFaceColor) {
        if (lit) {
            glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, afPartBackFaceColor);
        } else {
            glColorMaterial(GL_BACK, GL_AMBIENT_AND_DIFFUSE);
            glColor4fv(afPartBackFaceColor);
            glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        }
    }
    const GLenum face = static_cast<GLenum>(nMaterialFace);
    // Lit entries colour through materials; unlit ones switch lighting off and send a plain
    // colour.
    if (lit) {
        glMaterialfv(face, GL_AMBIENT_AND_DIFFUSE, entry->afColor);
        if (entry->bEmission)
            glMaterialfv(face, GL_EMISSION, entry->afEmission);
    } else {
        glDisable(GL_LIGHTING);
        glColor4fv(entry->afColor);
    }
    float dir[3];
    LocalViewDir(link, dir);
    const bool reject = RejectBackFaces(cut);
    int lastColor = -1;
    const float* lastNormal = nullptr;
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const KytTriangle& t : rep->aTriangle) {
        if (reject && CheckBackFace(t, dir))
            continue;
        // With bUsePartColor each colour run takes the table colour but keeps the entry's alpha.
        if (entry->bUsePartColor && t.uColor != lastColor) {
            lastColor = t.uColor;
            if (const float* c = TableColor(t.uColor)) {
                const float a[4] = {c[0], c[1], c[2], entry->afColor[3]};
                if (lit)
                    KytSelectGl::Material(face, GL_AMBIENT_AND_DIFFUSE, a);
                else
                    glColor4fv(a);
            }
        }
        Corners(t, lastNormal);
    }
    KytSelectGl::End();
    // The emission is a material, which the colour bracket does not restore.
    if (lit && entry->bEmission)
        glMaterialfv(face, GL_EMISSION, kNoEmission);
    if (entry->bOutline) {
        // The lit path pops its colour bracket early and pushes a lighting bracket, so lighting
        // can be switched off for the black outline and restored by the final pop.
        if (lit) {
            glPopAttrib();
            glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_LINE_BIT);
            glDisable(GL_LIGHTING);
        } else if (entry->bTransparent) {
            glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kBlack);
            glEnable(GL_LINE_SMOOTH);
        }
        glColor4fv(kBlack);
        glLineWidth(1.0f);
        // DrawSilhouette reads the shared outline width, so it is set to 1 for this call and put
        // back afterwards.
        const float width = KytOgl::fOutLineWidth;
        KytOgl::fOutLineWidth = 1.0f;
        DrawSilhouette(shape, dir);
        KytOgl::fOutLineWidth = width;
    }
    glPopAttrib();
    return true;
}

bool KytLinkContents::DrawCustomAlphaColor(const KytLink* link, const KytShape* shape, bool cut)
{
    const KytShapeRep* rep = shape ? shape->pRep : nullptr;
    const KytCustomColorEntry* entry = CustomEntry(link);
    // Unlike DrawCustomColor, this path has no lit or transparent test and always colours through
    // materials.
    if (!rep || !entry)
        return false;
    const GLenum face = static_cast<GLenum>(nMaterialFace);
    // Only the enable and line state are pushed; the emission is reset by hand below.
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
    glMaterialfv(face, GL_AMBIENT_AND_DIFFUSE, entry->afColor);
    if (entry->bEmission)
        glMaterialfv(face, GL_EMISSION, entry->afEmission);
    float dir[3];
    LocalViewDir(link, dir);
    const bool reject = RejectBackFaces(cut);
    const float* lastNormal = nullptr;
    KytSelectGl::Begin(GL_TRIANGLES);
    for (const KytTriangle& t : rep->aTriangle) {
        if (reject && CheckBackFace(t, dir))
            continue;
        Corners(t, lastNormal);
    }
    KytSelectGl::End();
    if (entry->bEmission)
        glMaterialfv(face, GL_EMISSION, kNoEmission);
    // Same one-pixel black outline as DrawCustomColor, with line smoothing on.
    if (entry->bOutline) {
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, kBlack);
        glEnable(GL_LINE_SMOOTH);
        const float width = KytOgl::fOutLineWidth;
        KytOgl::fOutLineWidth = 1.0f;
        DrawSilhouette(shape, dir);
        KytOgl::fOutLineWidth = width;
    }
    glPopAttrib();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Section outline

void KytLinkContents::DrawSectionLine(const KytLink* link) const
{
    // Does nothing unless section lines are enabled and the link has a rep.
    if (!bDrawSectionLine || !link || !link->pShape || !link->pShape->pRep)
        return;
    struct Plane {
        float n[3];
        float offset;
        bool side;
        int slot;
    };
    Plane planes[5];
    int count = 0;
    // Clip planes are held in world terms; the transpose of the link's rotation turns each normal
    // into the link's frame.
    const WqMatrix33D rt = link->mech.mRot.Transpose();
    // Up to five slots are read, stopping at the first empty clip link; slots whose cut flag is
    // off are left out.
    for (int i = 0; i < 5 && apClipLink[i]; ++i) {
        if (!abClipCut[i])
            continue;
        // Example: a unit normal with an offset of 10 and a link at distance 4 along that normal
        // gives a local offset of 6.
        const WqVector3D n = rt.Multi(avClipNormal[i]);
        // The plane through the clip link's origin, seen from the link's origin.
        const double offset = alfClipOffset[i] - avClipNormal[i].Dot(link->mech.vPos);
        planes[count++] = {{float(n.x), float(n.y), float(n.z)}, float(offset),
                           apClipLink[i]->bSectionSide, i};
    }
    // With no cutting plane there is no outline and no GL state is touched.
    if (count == 0)
        return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_LINE_BIT | GL_HINT_BIT);
    // LEQUAL lets lines that lie exactly on the drawn surface pass the depth test.
    glDepthFunc(GL_LEQUAL);
    glLineWidth(3.0f);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    if (KytOgl::bLineAntiAlias) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    }
    // Each triangle's signed distances to every cutting plane, taken once: one wholly on the
    // removed side of any plane has no outline on any of them.
    struct Cut {
        const KytTriangle* t;
        float s[5][3];
    };
    std::vector<Cut> cuts;
    // One entry per triangle at most, so the vector does not reallocate while filling.
    cuts.reserve(link->pShape->pRep->aTriangle.size());
    for (const KytTriangle& t : link->pShape->pRep->aTriangle) {
        Cut c{&t, {}};
        bool removed = false;
        for (int q = 0; q < count && !removed; ++q) {
            int behind = 0;
            for (int k = 0; k < 3; ++k) {
                // The signed distance is offset minus the normal's dot product with the vertex;
                // bSectionSide decides whether positive or negative values count as the removed
                // side.
                c.s[q][k] = planes[q].offset - Dot(planes[q].n, t.pVertex[k]->fv());
                if (planes[q].side ? c.s[q][k] > 0.0f : c.s[q][k] < 0.0f)
                    ++behind;
            }
            // All three corners must be on the removed side; a vertex lying exactly on the plane
            // never counts as removed.
            removed = behind == 3;
        }
        if (!removed)
            cuts.push_back(c);
    }
    // Each outline lies on its own plane, which would clip it away in part: that plane alone
    // is off while it is drawn, so the other planes still take off what they remove.
    for (int p = 0; p < count; ++p) {
        glDisable(GL_CLIP_PLANE0 + planes[p].slot);
        // glColor is sent once; lighting is off, so the red stays for every plane's lines.
        if (p == 0)
            glColor4fv(kSectionRed);
        KytSelectGl::Begin(GL_LINES);
        for (const Cut& cut : cuts) {
            float points[3][3];
            int found = 0;
            // At most two crossings are kept; edges whose ends are both zero or share a sign do
            // not cross.
            for (int k = 0; k < 3 && found < 2; ++k) {
                const int j = (k + 1) % 3;
                const float a = cut.s[p][k], b = cut.s[p][j];
                if (!((a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f)))
                    continue;
                const float* va = cut.t->pVertex[k]->fv();
                const float* vb = cut.t->pVertex[j]->fv();
                const float d = a - b;
                // The crossing lies a fraction a/(a-b) along the edge; e.g. distances 2 and -1
                // give 2/3 of the way from the first vertex. A near-zero difference falls back to
                // the first vertex.
                const float f = std::fabs(d) > 1.1920929e-7f ? a / d : 0.0f;
                for (int c = 0; c < 3; ++c)
                    points[found][c] = va[c] + (vb[c] - va[c]) * f;
                ++found;
            }
            // Only triangles that cross the plane on exactly two edges give a segment.
            if (found == 2) {
                KytSelectGl::Vertex3fv(points[0]);
                KytSelectGl::Vertex3fv(points[1]);
            }
        }
        KytSelectGl::End();
        // The next outline is clipped by this plane; the pushed attributes restore the rest.
        if (p + 1 < count && bClipEnabled)
            glEnable(GL_CLIP_PLANE0 + planes[p].slot);
    }
    // glPopAttrib restores the depth mask and every clip-plane enable left changed by the loop.
    glDepthMask(GL_TRUE);
    glPopAttrib();
}
