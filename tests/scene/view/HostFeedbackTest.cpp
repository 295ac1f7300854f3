// A print or a vector export opens its own feedback pass around a view's drawing
// (glFeedbackBuffer, glRenderMode, Draw): what comes back is what GL gives for the same calls
// sent to it one by one, bit for bit, in every draw type, kind of view and feedback type, with
// no clip plane, one or two, over parts whose faces carry several colours and overlays whose
// material changes inside a quad; and the pass leaves GL's current colour, normal, texture
// coordinates and materials as those calls leave them, for the host's drawing that follows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxAreaCRT.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSelectGl.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "tests/support/scene/SceneFixture.h"

namespace {

constexpr int kSize = 48;

enum class Kind { Plain, Section, Single, Multi, PreView };

void PrintTo(Kind k, std::ostream* os)
{
    static const char* const names[] = {"Plain", "Section", "Single", "Multi", "PreView"};
    *os << names[static_cast<int>(k)];
}

const DRAWTYPE kDrawTypes[] = {
    DRAWTYPE_SHADE,       DRAWTYPE_FOCUS_ALPHA, DRAWTYPE_BOX,          DRAWTYPE_WIREBOX,
    DRAWTYPE_WIRE,        DRAWTYPE_EDGE,        DRAWTYPE_HIDDENLINE,   DRAWTYPE_SHADE_EDGE,
    DRAWTYPE_ALPHA_EDGE,  DRAWTYPE_CUSTOM_COLOR, DRAWTYPE_MATERIAL,    DRAWTYPE_RECYCLE,
    DRAWTYPE_PROPERTY_13, DRAWTYPE_PROPERTY_12, DRAWTYPE_PROPERTY_44,
};
const GLenum kFeedbackTypes[] = {GL_2D, GL_3D, GL_3D_COLOR, GL_3D_COLOR_TEXTURE,
                                 GL_4D_COLOR_TEXTURE};

// What a pass leaves current: colour, normal, texture coordinates and both faces' materials.
struct Current {
    std::array<GLfloat, 4 + 3 + 4 + 2 * 17> v{};
    bool operator==(const Current& o) const
    {
        return std::memcmp(v.data(), o.v.data(), sizeof v) == 0;
    }
};

Current ReadCurrent()
{
    Current c;
    GLfloat* p = c.v.data();
    glGetFloatv(GL_CURRENT_COLOR, p);
    glGetFloatv(GL_CURRENT_NORMAL, p + 4);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, p + 7);
    p += 11;
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION}) {
            glGetMaterialfv(face, name, p);
            p += 4;
        }
        glGetMaterialfv(face, GL_SHININESS, p++);
    }
    return c;
}

std::ostream& operator<<(std::ostream& os, const Current& c)
{
    for (GLfloat f : c.v)
        os << f << ' ';
    return os;
}

// The host's own values before a pass, none of them the library's.
void HostCurrent()
{
    glColor4f(0.25f, 0.5f, 0.75f, 0.625f);
    glNormal3f(0.6f, 0.0f, 0.8f);
    glTexCoord4f(0.125f, 0.25f, 0.0f, 1.0f);
    const GLfloat ambient[4] = {0.3f, 0.1f, 0.2f, 0.9f}, diffuse[4] = {0.4f, 0.6f, 0.1f, 0.8f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_BACK, GL_DIFFUSE, diffuse);
}

class HostFeedback : public scene_test::SceneFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        root = KytBuild::SampleMachine(model);
        KytScenes::ColorTable = KytBuild::SampleColorTable();
        // Every face in runs of three colours, two triangles a run: each run starts a material
        // change in the middle of a shape.
        const unsigned colours = static_cast<unsigned>(KytBuild::SampleMaterials().size());
        for (const auto& link : model.Links())
            if (link->pShape && link->pShape->pRep && !link->pShape->pRep->pTexture) {
                std::vector<KytTriangle>& triangles = link->pShape->pRep->aTriangle;
                for (size_t i = 0; i < triangles.size(); ++i)
                    triangles[i].uColor = static_cast<uint16_t>((triangles[i].uColor + i / 2 % 3) % colours);
            }
        plate = KytBuild::FindByName(model, "plate");
        housing = KytBuild::FindByName(model, "housing");
        listed.Append(plate);
        listed.Append(housing);
        listed.Append(KytBuild::FindByName(model, "shaftA"));
        KytScene* view = nullptr;
        switch (GetParam()) {
        case Kind::Plain: view = new KytScene(root, "plain"); break;
        case Kind::Section: view = new KytSectionScene(root, "section"); break;
        case Kind::Single: view = new KytSingleScene(plate, "single"); break;
        case Kind::Multi:
            view = new KytMultiScene(&listed);
            view->SetRootLink(root);
            break;
        case Kind::PreView:
            view = new KytPreViewScene(KytBuild::FindByName(model, "gearbox"), "preview");
            break;
        }
        scenes = std::make_unique<KytScenes>(root, view);
        scenes->SetLight(view);
        ASSERT_TRUE(view->Create(new KytOgl(quor::wgl::CreateStandInWindow(kSize, kSize), 32, 24),
                                 kSize, kSize));
        view->FitView(false);
        if (auto* section = dynamic_cast<KytSectionScene*>(view))
            section->SetSectionLink(KytBuild::FindByName(model, "clip"), false);
        if (auto* single = dynamic_cast<KytSingleScene*>(view)) {
            // The tool drawn at the work link, in its own colours.
            single->GetSingleContents()->SetWorkLink(plate);
            single->GetSingleContents()->SetToolLink(housing);
            single->GetSingleContents()->SetWorkMode(1);
        }
        // Two view-area markers over the parts, which shade each side from one material to
        // another inside a quad.
        for (int mode : {0, 1}) {
            auto* area = new AuxAreaCRT(90 + mode, plate);
            const float p1[3] = {-40, -30, 12}, p2[3] = {40, 30, 12};
            area->SetPoints(p1, p2, true);
            area->ChangeMode(mode);
            area->ChangeAngleDepth(120, 110, 40);
            area->MakeDisp();
            view->AddAuxContents(area, AUX_STAGE_SECOND);
        }
        this->view = view;
        // Two clip planes through the parts: a quarter of the machine cut away.
        for (int i = 0; i < 2; ++i) {
            KytLink* cut = model.AddLink(i ? "cutB" : "cutA", root, KYT_LINK_DATUM);
            cut->mech.vPos = WqVector3D(i ? 10 : -5, i ? -8 : 6, 20);
            const double a = i ? 0.9 : -0.4;
            cut->mech.mRot.MakeRotMatrix(std::cos(a), std::sin(a), 0);
            cut->referMech = cut->mech;
            cuts[i] = cut;
        }
    }
    void TearDown() override
    {
        KytSelectGl::bGather = true;
        scenes.reset();
        SceneFixture::TearDown();
    }

    // The host's own feedback pass over the view's drawing; with `gather` off every call of
    // the pass goes to GL as it is made.
    std::vector<GLfloat> Pass(GLenum type, bool gather, Current* left)
    {
        std::vector<GLfloat> buffer(1 << 18);
        view->GetOgl()->MakeCurrentFource();
        HostCurrent();
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        KytSelectGl::bGather = gather;
        view->Draw(false);
        KytSelectGl::bGather = true;
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "the buffer overflowed";
        *left = ReadCurrent();
        buffer.resize(static_cast<size_t>(n < 0 ? 0 : n));
        return buffer;
    }

    KytModel model;
    KytLink* root = nullptr;
    KytLink* plate = nullptr;
    KytLink* housing = nullptr;
    KytStack<KytLink> listed;
    std::unique_ptr<KytScenes> scenes;
    KytScene* view = nullptr;
    KytLink* cuts[2] = {};
};

TEST_P(HostFeedback, GivesWhatGlGivesForTheSameCalls)
{
    size_t drawn = 0;
    for (int planes = 0; planes <= 2; ++planes) {
        if (planes > 0) {
            ASSERT_TRUE(view->AddClipPlane(cuts[planes - 1], false));
        }
        for (DRAWTYPE type : kDrawTypes) {
            view->ChangeDrawType(type, housing, nullptr, false);
            view->Draw(true);
            for (GLenum feedback : kFeedbackTypes) {
                Current straightLeft, gatheredLeft;
                const std::vector<GLfloat> straight = Pass(feedback, false, &straightLeft);
                const std::vector<GLfloat> gathered = Pass(feedback, true, &gatheredLeft);
                const bool same = straight.size() == gathered.size() &&
                                  std::memcmp(straight.data(), gathered.data(),
                                              straight.size() * sizeof(GLfloat)) == 0;
                drawn += straight.size();
                EXPECT_TRUE(same) << planes << " clip planes, draw type " << type
                                  << ", feedback type 0x" << std::hex << feedback << std::dec
                                  << ": " << gathered.size() << " values against "
                                  << straight.size();
                EXPECT_EQ(gatheredLeft, straightLeft)
                    << planes << " clip planes, draw type " << type << ", feedback type 0x"
                    << std::hex << feedback << std::dec << ": what the pass leaves current";
            }
        }
    }
    EXPECT_GT(drawn, 0u) << "the view drew nothing";
}

INSTANTIATE_TEST_SUITE_P(Views, HostFeedback,
                         ::testing::Values(Kind::Plain, Kind::Section, Kind::Single, Kind::Multi,
                                           Kind::PreView));

}  // namespace
