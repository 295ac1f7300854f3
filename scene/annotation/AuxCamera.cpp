/*
 * Draws a camera glyph at a camera link's placement: a body, a rod, a lens barrel and a flared
 * hood capped by a disc. Its size is a fraction of the view radius picked by the shared index
 * nSize. Static helpers find camera links in the link tree and keep one target camera across
 * calls. The target is drawn red with a cyan lens and, outside pick mode, a translucent view cone.
 * The first constructor fills 16-step sine and cosine tables that DrawCircle shares.
 */
#include "scene/annotation/AuxCamera.h"

#include <cmath>

#include "scene/view/KytCameraBody.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPickNames.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytViewPort.h"
#include "scene/view/KytSelectGl.h"

float AuxCamera::afSin[16];
float AuxCamera::afCos[16];
bool AuxCamera::bDataSet = false;
float AuxCamera::afSize[5] = {0.005f, 0.02f, 0.03f, 0.04f, 0.05f};
int AuxCamera::nSize = 2;
KytLink* AuxCamera::pTargetCamera = nullptr;

AuxCamera::AuxCamera(unsigned int id) : KytContents(id)
{
    m_bDraw = false;
    if (!bDataSet) {
        for (int i = 0; i < 16; ++i) {
            // The steps are π/8 apart, so 16 points go once around the circle.
            const double a = i * 3.14159265358979323846 / 8.0;
            afSin[i] = static_cast<float>(std::sin(a));
            afCos[i] = static_cast<float>(std::cos(a));
        }
        bDataSet = true;
    }
}

AuxCamera::~AuxCamera()
{
    if (Quadric)
        gluDeleteQuadric(Quadric);
}

void AuxCamera::Destroy()
{
    if (Quadric) {
        gluDeleteQuadric(Quadric);
        Quadric = nullptr;
    }
}

void AuxCamera::Create(KytScene* scene)
{
    if (!Quadric) {
        Quadric = gluNewQuadric();
        if (Quadric) {
            gluQuadricDrawStyle(Quadric, GLU_FILL);
            gluQuadricOrientation(Quadric, GLU_OUTSIDE);
        }
    }
    if (scene)
        FitView(scene->GetViewPort());
}

void AuxCamera::FitView(const KytViewPort* viewport)
{
    // An index outside 0 to 4 leaves Size unchanged. Example: a view radius of 500 with nSize 2
    // gives 0.03 × 500 = 15.
    if (viewport && nSize >= 0 && nSize < 5)
        Size = static_cast<float>(viewport->GetViewRadius() * afSize[nSize]);
}

bool AuxCamera::IsCameraLink(const KytLink* link)
{
    if (!link || link->nType != KYT_LINK_CAMERA || link->GetChild())
        return false;
    const KytLink* parent = link->GetParent();
    return parent && parent->nType == KYT_LINK_CAMERA;
}

KytLink* AuxCamera::GetAnyCamera(KytLink* link, bool single)
{
    // With single set, only `link` and its subtree are searched. Otherwise its following siblings
    // are searched too. Hidden links are skipped together with their subtrees, and the search
    // returns the first camera found depth-first.
    for (KytLink* l = link; l; l = single ? nullptr : l->GetNext()) {
        if (!l->IsVisible())
            continue;
        if (IsCameraLink(l))
            return l;
        if (KytLink* found = GetAnyCamera(l->GetChild(), false))
            return found;
    }
    return nullptr;
}

bool AuxCamera::CheckTargetPart(KytLink* link)
{
    // This returns true only when the link holds a camera and the current target is still visible.
    // Otherwise it makes the first camera found the target and returns false. A hidden link, or
    // one holding no camera, clears the target.
    if (link && link->IsVisible()) {
        KytLink* camera = IsCameraLink(link) ? link : GetAnyCamera(link->GetChild(), false);
        if (camera) {
            if (pTargetCamera && pTargetCamera->IsVisible())
                return true;
            pTargetCamera = camera;
            return false;
        }
    }
    pTargetCamera = nullptr;
    return false;
}

void AuxCamera::DrawCircle(float r, int type)
{
    // The fan runs over the 16 rim points with no centre vertex, which is enough to fill a convex
    // polygon. Type 0 is the xy plane facing +z, 1 faces -z, 2 and 3 use xz, and 4 and 5 use yz.
    KytSelectGl::Begin(GL_TRIANGLE_FAN);
    switch (type) {
    case 1: glNormal3f(0, 0, -1); break;
    case 2: glNormal3f(0, 1, 0); break;
    case 3: glNormal3f(0, -1, 0); break;
    case 4: glNormal3f(1, 0, 0); break;
    case 5: glNormal3f(-1, 0, 0); break;
    default: glNormal3f(0, 0, 1); break;
    }
    for (int i = 0; i < 16; ++i) {
        const float c = r * afCos[i], s = r * afSin[i];
        if (type == 2 || type == 3)
            KytSelectGl::Vertex3f(s, 0, c);
        else if (type == 4 || type == 5)
            KytSelectGl::Vertex3f(0, c, s);
        else
            KytSelectGl::Vertex3f(c, s, 0);
    }
    KytSelectGl::End();
}

void AuxCamera::Draw(KytLink* link)
{
    if (!m_bDraw || !link || !link->IsVisible() || !Quadric)
        return;
    static const float kRed[4] = {1, 0, 0, 1};
    static const float kYellow[4] = {1, 1, 0, 1};
    static const float kCyan[4] = {0, 1, 1, 1};
    static const float kCone[4] = {0, 1, 1, 0.3f};
    const float s = Size;
    const bool target = link == pTargetCamera;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT);
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // The link's pick name is loaded before any geometry so that a hit maps back to the link.
    KytPickNames::LoadName(link);
    glPushMatrix();
    KytOgl::MultMatrix(link->mech);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, target ? kRed : kYellow);
    // Trace: the body sits 2s behind the origin. The rod runs along -y from 2s to 5s below. The
    // barrel spans z 2s to 3s, the hood 3s to 4.2s, and the lens disc sits at 4.2s.
    glTranslatef(0, 0, -2 * s);
    DrawCameraBody(s);
    glPushMatrix();
    glTranslatef(0, 0, 2 * s);
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, 0, 2 * s);
    KytSelectGl::Cylinder(Quadric, 0.3 * s, 0.3 * s, 3 * s, 16, 16);
    glPopMatrix();
    glTranslatef(0, 0, 4 * s);
    KytSelectGl::Cylinder(Quadric, 0.7 * s, 0.7 * s, s, 16, 16);
    glTranslatef(0, 0, s);
    KytSelectGl::Cylinder(Quadric, 0.7 * s, 1.2 * s, 1.2 * s, 16, 16);
    glTranslatef(0, 0, 1.2f * s);
    if (target)
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kCyan);
    DrawCircle(1.2f * s, 0);
    // The cone is drawn only for the target and never in pick mode, so it cannot be picked or hide
    // other hits.
    if (target && !KytContents::bPickMode) {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Depth testing off, alpha blending and two-sided light let the 0.3-alpha cone show its
        // inside without hiding the scene behind it.
        glDisable(GL_DEPTH_TEST);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kCone);
        // The view angle is taken in degrees and halved into radians. Example: s = 1 and 90° give
        // an end radius of 1.2 + 12 × tan 45° = 13.2.
        KytSelectGl::Cylinder(Quadric, 1.2 * s, 1.2 * s + 12 * s * std::tan(link->fViewAngle * 0.008726646259971639),
                    12 * s, 16, 16);
    }
    glPopMatrix();
    glPopAttrib();
}
