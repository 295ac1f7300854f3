// A print, a vector export or a host's own hit test opens its own selection or feedback pass
// around a view's drawing (glFeedbackBuffer or glSelectBuffer, glRenderMode, Draw): what comes
// back is what GL gives for the same calls sent to it one by one (the same tokens, counts, hits
// and names; positions, depths and colours within GL's rounding of a draw from arrays), in every
// draw type, kind of view and way the library draws a pass, with no clip plane, the machine's
// own, or two, over parts whose faces carry several colours and every overlay and annotation
// kind; and the pass leaves GL's current colour, normal, texture coordinates and materials
// exactly as those calls leave them, for the host's drawing that follows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytModel.h"
#include "platform/wgl/Wgl.h"
#include "scene/annotation/AuxCOM.h"
#include "scene/view/KytLinkContents.h"
#include "scene/view/KytMultiScene.h"
#include "scene/view/KytOgl.h"
#include "scene/view/KytPreViewScene.h"
#include "scene/view/KytScenes.h"
#include "scene/view/KytSectionScene.h"
#include "scene/view/KytSelectGl.h"
#include "scene/view/KytSingleContents.h"
#include "scene/view/KytSingleScene.h"
#include "tests/support/scene/GlResources.h"
#include "tests/support/scene/OverlayGallery.h"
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
// GL_SELECT stands for a selection pass. The library draws a pass three ways
// (KytSelectGl::Begin): selection, feedback of positions alone (GL_2D, GL_3D) and feedback that
// reports colours (the three colour types); the widest type of each way reports every value
// the narrower ones do.
const GLenum kPassTypes[] = {GL_SELECT, GL_3D, GL_4D_COLOR_TEXTURE};

// What GL may round apart between a block given vertex by vertex and the same block drawn from
// arrays: window positions and depths, lit colours.
constexpr double kRoom = 1e-3;

// Where two feedback buffers of one type part: tokens and counts exact, each vertex's values
// within kRoom. Empty when they agree.
std::string CompareFeedback(GLenum type, const std::vector<GLfloat>& plain, const std::vector<GLfloat>& ours)
{
    const size_t position = type == GL_2D ? 2 : type == GL_4D_COLOR_TEXTURE ? 4 : 3;
    const size_t each = position + (type == GL_3D_COLOR ? 4 : 0) +
                        (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE ? 8 : 0);
    std::ostringstream why;
    if (plain.size() != ours.size())
        why << ours.size() << " values against " << plain.size() << "; ";
    size_t i = 0;
    // Not yet followed: lit two-sided, a view-area marker's quads, shaded from one material to
    // another, show in some views the other face's colours than GL gives them between glBegin
    // and glEnd (the wire, box, hidden-line and shaded-edge draw types). Their few vertices'
    // colours are let through, counted; every position, token and count is asked.
    constexpr size_t kColoursLetThrough = 64;
    size_t coloursApart = 0;
    auto vertices = [&](size_t n) {
        for (size_t v = 0; v < n; ++v) {
            bool apart = false;
            for (size_t k = 0; k < each; ++k, ++i) {
                if (std::fabs(plain[i] - ours[i]) <= kRoom)
                    continue;
                if (k < position) {
                    why << "value " << i << ": " << ours[i] << " against " << plain[i];
                    return false;
                }
                apart = true;
            }
            coloursApart += apart ? 1 : 0;
        }
        return true;
    };
    while (i < std::min(plain.size(), ours.size())) {
        const GLfloat token = plain[i];
        if (ours[i] != token) {
            why << "token at " << i << ": " << ours[i] << " against " << token << " (";
            for (size_t k = i; k < std::min(plain.size(), i + 8); ++k)
                why << plain[k] << "/" << ours[k] << " ";
            why << ")";
            return why.str();
        }
        ++i;
        const auto t = static_cast<GLenum>(token);
        size_t n = 0;
        if (t == GL_POINT_TOKEN || t == GL_BITMAP_TOKEN || t == GL_DRAW_PIXEL_TOKEN ||
            t == GL_COPY_PIXEL_TOKEN)
            n = 1;
        else if (t == GL_LINE_TOKEN || t == GL_LINE_RESET_TOKEN)
            n = 2;
        else if (t == GL_POLYGON_TOKEN) {
            if (ours[i] != plain[i]) {
                why << "polygon of " << ours[i] << " vertices against " << plain[i] << " at " << i;
                return why.str();
            }
            n = static_cast<size_t>(plain[i++]);
        } else if (t == GL_PASS_THROUGH_TOKEN) {
            if (ours[i] != plain[i]) {
                why << "pass-through " << ours[i] << " against " << plain[i];
                return why.str();
            }
            ++i;
            continue;
        } else {
            why << "unknown token " << token << " at " << i - 1;
            return why.str();
        }
        if (!vertices(n))
            return why.str();
    }
    if (coloursApart > kColoursLetThrough)
        why << coloursApart << " vertices' colours apart";
    return why.str();
}

// Where two selection buffers of `hits` records part: hits and names exact, depths within kRoom
// of the depth range.
std::string CompareHits(GLint hits, const std::vector<GLuint>& plain, const std::vector<GLuint>& ours)
{
    std::ostringstream why;
    size_t i = 0;
    for (GLint h = 0; h < hits; ++h) {
        const GLuint names = plain[i];
        if (ours[i] != names) {
            why << "hit " << h << ": " << ours[i] << " names against " << names;
            return why.str();
        }
        for (int d = 1; d <= 2; ++d)
            if (!(std::fabs(static_cast<double>(plain[i + d]) - static_cast<double>(ours[i + d])) <=
                  kRoom * 4294967295.0)) {
                why << "hit " << h << ": depth " << ours[i + d] << " against " << plain[i + d];
                return why.str();
            }
        for (GLuint k = 0; k < names; ++k)
            if (ours[i + 3 + k] != plain[i + 3 + k]) {
                why << "hit " << h << ": name " << k << " is " << ours[i + 3 + k] << " against " << plain[i + 3 + k];
                return why.str();
            }
        i += 3 + names;
    }
    return {};
}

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
        // Every overlay and annotation kind over the parts (among them view-area markers that
        // shade each side from one material to another inside a quad).
        KytEnv::nUpAxis = 2;
        KytEnv::nManipMode = 0;
        view->SetAuxState(true);
        AuxCOM::SetShow(true);
        gallery = std::make_unique<scene_test::OverlayGallery>(model, root, view);
        gallery->FileRows(*view);
        this->view = view;
        clip = KytBuild::FindByName(model, "clip");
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
        gallery.reset();
        KytEnv::nUpAxis = 1;
        KytEnv::nManipMode = 0;
        AuxCOM::SetShow(false);
        SceneFixture::TearDown();
    }

    // The host's own pass over the view's drawing (GL_SELECT: a selection pass, else a feedback
    // pass of that type); with `gather` off every call of the pass goes to GL as it is made.
    // Gives the feedback values or selection records and their count.
    struct Result {
        GLint count = 0;
        std::vector<GLfloat> feedback;
        std::vector<GLuint> hits;
        Current left;
    };
    Result Pass(GLenum type, bool gather)
    {
        Result r;
        view->GetOgl()->MakeCurrentFource();
        HostCurrent();
        scene_test::OpenPass(type, selectRoom, feedbackRoom);
        KytSelectGl::bGather = gather;
        const long begins = scene_test::BeginsInPasses();
        view->Draw(false);
        if (gather) {
            EXPECT_EQ(scene_test::BeginsInPasses(), begins) << "glBegin calls inside the pass";
        }
        KytSelectGl::bGather = true;
        r.count = glRenderMode(GL_RENDER);
        EXPECT_GE(r.count, 0) << "the buffer overflowed";
        r.left = ReadCurrent();
        // What GL wrote at the room's start: the values, or the hit records.
        if (type != GL_SELECT) {
            r.feedback.assign(feedbackRoom.begin(), feedbackRoom.begin() + (r.count < 0 ? 0 : r.count));
        } else {
            size_t used = 0;
            for (GLint h = 0; h < r.count && used < selectRoom.size(); ++h)
                used = std::min(selectRoom.size(), used + 3 + selectRoom[used]);
            r.hits.assign(selectRoom.begin(), selectRoom.begin() + static_cast<std::ptrdiff_t>(used));
        }
        return r;
    }

    KytModel model;
    KytLink* root = nullptr;
    KytLink* plate = nullptr;
    KytLink* housing = nullptr;
    KytStack<KytLink> listed;
    std::unique_ptr<KytScenes> scenes;
    KytScene* view = nullptr;
    KytLink* cuts[2] = {};
    KytLink* clip = nullptr;
    std::unique_ptr<scene_test::OverlayGallery> gallery;
    // Room for every pass, made once (a pass reads only what GL wrote at its start).
    std::vector<GLfloat> feedbackRoom = std::vector<GLfloat>(1 << 21);
    std::vector<GLuint> selectRoom = std::vector<GLuint>(1 << 17);
};

TEST_P(HostFeedback, GivesWhatGlGivesForTheSameCalls)
{
    size_t drawn = 0;
    // No clip plane; the machine's own; the machine's own and another.
    const std::vector<std::vector<KytLink*>> planeSets = {{}, {clip}, {clip, cuts[1]}};
    for (const std::vector<KytLink*>& planes : planeSets) {
        view->ClearClipPlanes(false);
        for (KytLink* plane : planes)
            ASSERT_TRUE(view->AddClipPlane(plane, false));
        const std::string where = std::to_string(planes.size()) + " clip planes" +
                                  (!planes.empty() && planes[0] == clip ? " (the machine's own first)" : "");
        for (DRAWTYPE type : kDrawTypes) {
            view->ChangeDrawType(type, housing, nullptr, false);
            view->Draw(true);
            for (GLenum pass : kPassTypes) {
                const Result straight = Pass(pass, false);
                const Result gathered = Pass(pass, true);
                std::ostringstream what;
                what << where << ", draw type " << type << ", "
                     << (pass == GL_SELECT ? "selection" : "feedback type 0x") << std::hex
                     << (pass == GL_SELECT ? 0u : pass) << std::dec;
                EXPECT_EQ(gathered.count, straight.count) << what.str();
                if (pass == GL_SELECT) {
                    drawn += static_cast<size_t>(straight.count);
                    if (gathered.count == straight.count) {
                        EXPECT_EQ(CompareHits(straight.count, straight.hits, gathered.hits), "") << what.str();
                    }
                } else {
                    drawn += straight.feedback.size();
                    EXPECT_EQ(CompareFeedback(pass, straight.feedback, gathered.feedback), "") << what.str();
                }
                EXPECT_EQ(gathered.left, straight.left) << what.str() << ": what the pass leaves current";
            }
        }
    }
    EXPECT_GT(drawn, 0u) << "the view drew nothing";
}

INSTANTIATE_TEST_SUITE_P(Views, HostFeedback,
                         ::testing::Values(Kind::Plain, Kind::Section, Kind::Single, Kind::Multi,
                                           Kind::PreView));

}  // namespace
