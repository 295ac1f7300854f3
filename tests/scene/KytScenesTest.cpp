// The scene list: scenes and the active one, shared lights, drawing, draw-type broadcast,
// moving views, the alpha stack and part property values.

#include "tests/support/scene/SceneFixture.h"

#include "scene/view/KytCamera.h"
#include "scene/view/KytScenes.h"
#include "platform/kernel/KytEnv.h"
#include "platform/kernel/KytRecords.h"
#include "platform/wgl/Objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using namespace scene_test;

namespace {

using Strings = std::vector<std::string>;

// Walks the list from its head through Next() with the false argument, so scenes that are not
// normal are kept too; the tests read the head as the active scene.
std::vector<KytScene*> Chain(const KytScenes& scenes)
{
    std::vector<KytScene*> out;
    for (KytScene* s = scenes.GetTopScene(false); s; s = s->Next())
        out.push_back(s);
    return out;
}

// Building the list with a root link makes one scene, "MainView", bound to that root, and one
// light, "Default", which sits in that scene's first light entry.
TEST_F(SceneFixture, ConstructionMakesTheDefaultLightAndMainView)
{
    KytLink root;
    KytScenes scenes(&root, nullptr);
    KytScene* main = scenes.GetTopScene(false);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), "MainView");
    EXPECT_EQ(main->GetRootLink(), &root);
    ASSERT_NE(scenes.GetTopLight(), nullptr);
    EXPECT_STREQ(scenes.GetTopLight()->GetName(), "Default");
    EXPECT_EQ(main->GetLight(0), scenes.GetTopLight());
    // With no root given there is no scene at all, so the list's own root link comes back null as
    // well.
    KytScenes empty;
    EXPECT_EQ(empty.GetTopScene(false), nullptr);
    EXPECT_EQ(empty.GetRootLink(), nullptr);
}

TEST_F(SceneFixture, AddSearchAndChangeTheActiveScene)
{
    KytScenes scenes;
    // A scene can be added by name, by numeric ID or from a null pointer. Each is appended at the
    // tail, and the one made from null still gets an ID that scenes(id) finds.
    KytScene* a = scenes.AddScene("A");
    KytScene* b = scenes.AddScene(42u);
    KytScene* c = scenes.AddScene(static_cast<KytScene*>(nullptr));
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{a, b, c}));
    // A new scene's first light entry is the list's shared head light, not a copy.
    EXPECT_EQ(a->GetLight(0), scenes.GetTopLight());
    EXPECT_EQ(scenes.SearchScene(42u), b);
    EXPECT_EQ(scenes("A"), a);
    // Name search compares exactly, so "a" does not find "A".
    EXPECT_EQ(scenes.SearchScene("a"), nullptr);  // no case folding
    EXPECT_EQ(scenes(c->GetID()), c);

    // Counting makeCurrent calls shows that activating the scene already at the head, by pointer
    // or by name, switches no GL context.
    const int makeCurrentBefore = quor::wgl::Stats().makeCurrent;
    EXPECT_EQ(scenes.ChangeActiveScene(a), a);  // already the head: nothing
    EXPECT_EQ(scenes.ChangeActiveScene("A"), a);
    EXPECT_EQ(quor::wgl::Stats().makeCurrent, makeCurrentBefore);
    // An unknown ID returns null and leaves the order as it was.
    EXPECT_EQ(scenes.ChangeActiveScene(777u), nullptr);
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{a, b, c}));
    // Activation moves the chosen scene to the head and keeps the rest in order: {a,b,c} with b
    // chosen gives {b,a,c}, then choosing c gives {c,b,a}.
    EXPECT_EQ(scenes.ChangeActiveScene(42u), b);
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{b, a, c}));
    EXPECT_EQ(scenes.ChangeActiveScene(c), c);
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{c, b, a}));
    // A scene that is not in this list is not activated, and null is returned.
    KytScene stranger;
    EXPECT_EQ(scenes.ChangeActiveScene(&stranger), nullptr);
}

TEST_F(SceneFixture, ChangeActiveSceneSetsItsViewport)
{
    KytScenes scenes;
    KytScene* a = scenes.AddScene("A");
    KytScene* b = scenes.AddScene("B");
    ASSERT_TRUE(a->Create(NewOgl(40, 30), 40, 30));
    ASSERT_TRUE(b->Create(NewOgl(20, 10), 20, 10));
    // Making a current first lets the switch be seen: afterwards b's window is current, and the
    // viewport has b's 20x10 size rather than a's 40x30.
    a->GetOgl()->MakeCurrent();
    scenes.ChangeActiveScene(b);
    EXPECT_EQ(KytOgl::hWndNow, b->GetOgl()->GetHwnd());
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 20);
    EXPECT_EQ(vp[3], 10);
}

TEST_F(SceneFixture, DeleteScenesDownToNone)
{
    KytScenes scenes;
    KytScene* a = scenes.AddScene("A");
    KytScene* b = scenes.AddScene("B");
    ASSERT_TRUE(a->Create(NewOgl(16, 16), 16, 16));
    ASSERT_TRUE(b->Create(NewOgl(16, 16), 16, 16));
    // Each Create makes one GL context, and deleting the scenes frees them, so the count goes from
    // 2 to 0.
    EXPECT_EQ(quor::wgl::LiveContexts(), 2);
    // Null and unknown names return false and change nothing.
    EXPECT_FALSE(scenes.DeleteScene(static_cast<KytScene*>(nullptr)));
    EXPECT_FALSE(scenes.DeleteScene("none"));
    EXPECT_TRUE(scenes.DeleteScene("A"));
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{b}));
    // Deleting the head hands the current context to the scene that is now first.
    EXPECT_EQ(KytOgl::hWndNow, b->GetOgl()->GetHwnd());
    EXPECT_TRUE(scenes.DeleteScene(b->GetID()));
    EXPECT_EQ(scenes.GetTopScene(false), nullptr);
    EXPECT_EQ(quor::wgl::LiveContexts(), 0);
    // The last one leaves no scene to make current.
    EXPECT_EQ(KytOgl::hWndNow, nullptr);
    EXPECT_EQ(quor::wgl::wglGetCurrentContext(), nullptr);
}

// A scene the host owns, or one of another list, is not this list's to delete: the owner
// frees it (under the sanitizers a second free would show).
TEST_F(SceneFixture, DeleteSceneRefusesASceneNotInTheList)
{
    KytScenes scenes, others;
    KytScene* a = scenes.AddScene("A");
    KytScene* elsewhere = others.AddScene("X");
    // This scene is held by a unique_ptr, so the list must refuse it; the pointer frees it when
    // the test ends.
    auto own = std::make_unique<KytScene>(nullptr, "own");
    EXPECT_FALSE(scenes.DeleteScene(own.get()));
    EXPECT_FALSE(scenes.DeleteScene(elsewhere));
    EXPECT_EQ(Chain(scenes), (std::vector<KytScene*>{a}));
    EXPECT_EQ(Chain(others), (std::vector<KytScene*>{elsewhere}));
    // A null Next() shows the refused scene was never linked into the list.
    EXPECT_EQ(own->Next(), nullptr);
    // Each list deletes only its own scene, so every scene is freed exactly once.
    EXPECT_TRUE(others.DeleteScene(elsewhere));
    EXPECT_TRUE(scenes.DeleteScene(a));
}

// GetTopScene(true) skips scenes that are not normal, and the list's root link follows that first
// normal scene. With main hidden, this gives second and its root other; once second is hidden too,
// both are null.
TEST_F(SceneFixture, TopSceneAndRootLinkOfTheFirstNormalScene)
{
    KytLink root, other;
    KytScenes scenes(&root, nullptr);
    KytScene* second = scenes.AddScene("second");
    second->SetRootLink(&other);
    scenes.GetTopScene(false)->SetNormal(false);
    EXPECT_EQ(scenes.GetTopScene(true), second);
    EXPECT_EQ(scenes.GetRootLink(), &other);
    second->SetNormal(false);
    EXPECT_EQ(scenes.GetTopScene(true), nullptr);
    EXPECT_EQ(scenes.GetRootLink(), nullptr);
}

TEST_F(SceneFixture, DrawSkipsScenesThatAreNotNormal)
{
    KytLink root;
    // A scene passed to the constructor becomes the main view in place of a built one.
    KytScenes scenes(&root, new RecordingScene(&root, "one"));
    auto* two = new RecordingScene(&root, "two");
    scenes.AddScene(two);
    ASSERT_TRUE(scenes.GetTopScene(false)->Create(NewOgl(16, 16), 16, 16));
    ASSERT_TRUE(two->Create(NewOgl(16, 16), 16, 16));
    two->SetNormal(false);
    ClearLog();
    // Draw(true) draws only normal scenes, so the hidden second scene adds no swap. Draw(false)
    // draws both, giving two swaps.
    scenes.Draw(true);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "swap"), 1);
    ClearLog();
    scenes.Draw(false);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "swap"), 2);
    ClearLog();
    // With drawing disabled, Draw logs nothing at all.
    scenes.EnableDraw(false);
    scenes.Draw(false);
    EXPECT_TRUE(Log().empty());
}

// Two scenes, each with its own context, share the list's light chain, so a light change must
// reach both tables and both contexts.
class LightTable : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        first = scenes.AddScene("first");
        second = scenes.AddScene("second");
        ASSERT_TRUE(first->Create(NewOgl(16, 16), 16, 16));
        ASSERT_TRUE(second->Create(NewOgl(16, 16), 16, 16));
    }
    // The names of a scene's light entries up to the first empty one.
    static Strings Entries(const KytScene* s)
    {
        Strings names;
        // The table has eight entries and is read up to its first null entry.
        for (int i = 0; i < 8 && s->GetLight(i); ++i)
            names.push_back(static_cast<const char*>(s->GetLight(i)->GetName()));
        return names;
    }
    KytScenes scenes;
    KytScene* first = nullptr;
    KytScene* second = nullptr;
};

TEST_F(LightTable, AttachFillsTheFirstFreeEntryUntilTheTableIsFull)
{
    // Seven more lights fill entries 1 to 7 after Default, in the order they are attached.
    for (int i = 1; i < 8; ++i)
        scenes.AttachLight(new KytLight(("L" + std::to_string(i)).c_str()), false);
    EXPECT_EQ(Entries(first), (Strings{"Default", "L1", "L2", "L3", "L4", "L5", "L6", "L7"}));
    first->GetOgl()->MakeCurrent();
    // The eighth entry is switched on in GL as GL_LIGHT7 in the scene's own context.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
    // A ninth light joins the chain but no full table.
    auto* ninth = new KytLight("L8");
    scenes.AttachLight(ninth, false);
    // A full table stays at eight entries, while the ninth light can still be found in the chain.
    EXPECT_EQ(Entries(second).size(), 8u);
    EXPECT_EQ(scenes.SearchLight("L8"), ninth);
    const Strings entries = Entries(first);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "L8"), 0);
}

TEST_F(LightTable, RemovingTheHeadLightShiftsEveryScene)
{
    scenes.AttachLight(new KytLight("L1"), false);
    scenes.AttachLight(new KytLight("L2"), false);
    KytLight* head = scenes.GetTopLight();
    // Removing the head light moves every later entry down one place in every scene:
    // {Default,L1,L2} becomes {L1,L2}.
    scenes.RemoveLight(head);
    EXPECT_STREQ(scenes.GetTopLight()->GetName(), "L1");
    for (KytScene* s : {first, second}) {
        EXPECT_EQ(Entries(s), (Strings{"L1", "L2"}));
        // Each scene's own context lights the shifted entries; the freed slot goes dark.
        s->GetOgl()->MakeCurrent();
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    }
    // A light that is not in the chain, and null, are both ignored.
    KytLight stranger("stranger");
    scenes.RemoveLight(&stranger);  // not ours: nothing
    scenes.RemoveLight(nullptr);
    EXPECT_EQ(Entries(first), (Strings{"L1", "L2"}));
}

// The diffuse colour GL holds for a light slot of the current context.
static std::vector<float> DiffuseOf(GLenum light)
{
    // Starting at -1 makes a query that wrote nothing show up in the result; only the RGB part is
    // returned.
    GLfloat c[4] = {-1, -1, -1, -1};
    glGetLightfv(light, GL_DIFFUSE, c);
    return {c[0], c[1], c[2]};
}

// The diffuse colour is set before the light is attached, so attaching is what sends it.
static KytLight* Coloured(const char* name, float r, float g, float b)
{
    auto* light = new KytLight(name);
    light->SetDiffuse(r, g, b);
    return light;
}

TEST_F(LightTable, RemovedLightsSlotsAreSentAgain)
{
    scenes.AttachLight(Coloured("red", 1, 0, 0), false);
    scenes.AttachLight(Coloured("green", 0, 1, 0), false);
    // Removing red, in entry 1, moves green down into entry 1. GL_LIGHT1 then carries green's
    // colour, and GL_LIGHT2 is switched off.
    scenes.RemoveLight(scenes.SearchLight("red"));
    for (KytScene* s : {first, second}) {
        ASSERT_EQ(Entries(s), (Strings{"Default", "green"}));
        s->GetOgl()->MakeCurrent();
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_EQ(DiffuseOf(GL_LIGHT1), (std::vector<float>{0, 1, 0}));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    }

    // Switching the shifted light off darkens it, wherever it stood before.
    scenes.EnableLight("green", 0, false);
    for (KytScene* s : {first, second}) {
        s->GetOgl()->MakeCurrent();
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    }

    // A new light takes the freed slot with its own colour; the old one comes back on.
    scenes.AttachLight(Coloured("blue", 0, 0, 1), false);
    // A value of 1 switches green back on at the entry it now holds, next to blue in the freed
    // entry 2.
    scenes.EnableLight("green", 1, false);
    for (KytScene* s : {first, second}) {
        ASSERT_EQ(Entries(s), (Strings{"Default", "green", "blue"}));
        s->GetOgl()->MakeCurrent();
        EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
        EXPECT_EQ(DiffuseOf(GL_LIGHT1), (std::vector<float>{0, 1, 0}));
        EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
        EXPECT_EQ(DiffuseOf(GL_LIGHT2), (std::vector<float>{0, 0, 1}));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    }

    // A switched-off light stays off when a removal sends it again.
    scenes.EnableLight("blue", 0, false);
    // Removing green sends blue again into entry 1 with its colour, but keeps it switched off.
    scenes.RemoveLight(scenes.SearchLight("green"));
    for (KytScene* s : {first, second}) {
        ASSERT_EQ(Entries(s), (Strings{"Default", "blue"}));
        s->GetOgl()->MakeCurrent();
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        EXPECT_EQ(DiffuseOf(GL_LIGHT1), (std::vector<float>{0, 0, 1}));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
    }
}

// Switching a light by name changes both the GL state and the light object's own flag, in every
// scene.
TEST_F(LightTable, EnableLightByNameInEveryScene)
{
    scenes.AttachLight(new KytLight("L1"), false);
    scenes.EnableLight("L1", 0, false);
    for (KytScene* s : {first, second}) {
        s->GetOgl()->MakeCurrent();
        EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
        EXPECT_FALSE(s->GetLight(1)->IsEnabled());
    }
    // Switching back on with 1 lights GL_LIGHT1 again in the scene's context.
    scenes.EnableLight("L1", 1, false);
    first->GetOgl()->MakeCurrent();
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
}

// The back colour is a static shared by all scenes. Only red, green and blue change, while the
// alpha set before the call is kept.
TEST_F(SceneFixture, ChangeBackColorKeepsAlpha)
{
    KytScenes scenes;
    KytScene* s = scenes.AddScene("s");
    ASSERT_TRUE(s->Create(NewOgl(8, 8), 8, 8));
    // Alpha is preset to 0.5 so the test can show that the call leaves it unchanged.
    KytScene::afBackColor[3] = 0.5f;
    scenes.ChangeBackColor(0.25f, 0.5f, 1.0f, false);
    EXPECT_FLOAT_EQ(KytScene::afBackColor[0], 0.25f);
    EXPECT_FLOAT_EQ(KytScene::afBackColor[3], 0.5f);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[2], 1.0f);
}

// top
//   a (part, transparent)
//     a1 (part)
//   g (group)
//     b (part, transparent, not in the layer)
//     c (part, transparent)
//   d (part, hidden)
//     d1 (part, transparent)
class AlphaTree : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        top.nType = 1;
        g.nType = 256;
        top.AddChild(&a);
        a.AddChild(&a1);
        top.AddChild(&g);
        g.AddChild(&b);
        g.AddChild(&c);
        top.AddChild(&d);
        d.AddChild(&d1);
        // With layer mask 1, b's visible value of 2 shares no bit with the mask, so b is left out.
        // Mask 3 brings it in, as the first test shows.
        KytVisual::uLayerMask = 1;
        a.visual.uTransparent = 1;
        b.visual.uVisible = 2;
        b.visual.uTransparent = 1;
        c.visual.uTransparent = 1;
        // A visible value of 0 hides d, and with it d1 from the alpha rebuild.
        d.visual.uVisible = 0;
        d1.visual.uTransparent = 1;
    }
    // The mask is static, so it is put back to 1 for later tests.
    void TearDown() override
    {
        KytVisual::uLayerMask = 1;
        SceneFixture::TearDown();
    }
    // Copies the static alpha stack from head to tail, so its order can be compared.
    static std::vector<KytLink*> Stack()
    {
        std::vector<KytLink*> out;
        for (KytLink* l : KytScenes::AlphaStack)
            out.push_back(l);
        return out;
    }
    KytLink top, a, a1, g, b, c, d, d1;
};

TEST_F(AlphaTree, RootChangeRebuildsTheStackOfVisibleTransparentParts)
{
    KytScenes scenes(&top, nullptr);
    // Walking the tree finds a, then c. b is outside the layer, a1 is not transparent, and d1 sits
    // under the hidden d.
    scenes.ChangeRootLink(&top, false, false);
    // Pushed at the head as found: the last found comes first.
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&c, &a}));
    // A transparent root is the only entry.
    scenes.ChangeRootLink(&a, false, false);
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&a}));
    // The head scene's root is switched along with the stack rebuild.
    EXPECT_EQ(scenes.GetTopScene(false)->GetRootLink(), &a);
    // The layer decides.
    KytVisual::uLayerMask = 3;
    scenes.ChangeRootLink(&top, false, false);
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&c, &b, &a}));
}

TEST_F(AlphaTree, AlphaStackFunctions)
{
    // Append adds at the tail and Push at the head, and both keep entries unique by moving an
    // entry that is already there. The steps: {a}, {a,b}, {c,a,b}, then appending c gives {a,b,c},
    // and pushing b gives {b,a,c}.
    KYT_AppendAlphaStack(&a);
    KYT_AppendAlphaStack(&b);
    KYT_PushAlphaStack(&c);
    KYT_AppendAlphaStack(&c);  // unique: moves to the tail
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&a, &b, &c}));
    KYT_PushAlphaStack(&b);
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&b, &a, &c}));
    KYT_RemoveAlphaStack(&a);
    KYT_RemoveAlphaStack(nullptr);
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&b, &c}));
    EXPECT_EQ(KYT_GetAlphaStack(), &KytScenes::AlphaStack);
    KYT_ClearAlphaStack();
    EXPECT_EQ(KytScenes::AlphaStack.GetCount(), 0);
    // Removing from an empty stack is harmless.
    KYT_RemoveAlphaStack(&a);
}

TEST_F(AlphaTree, CustomColourStackFollowsTheColourTable)
{
    KytScenes scenes(&top, nullptr);
    // Only entry 1 of this two-entry static table is transparent, so only links with colour index
    // 1 qualify.
    KytScenes::ColorTable.entries.resize(2);
    KytScenes::ColorTable.entries[1].bTransparent = true;
    a1.nCustomColor = 1;
    d1.nCustomColor = 1;  // hidden links count too: only the colour decides
    c.nCustomColor = 5;   // out of the table
    // For custom colour, the stack is built from colour alone. a1 and d1 match in tree order and
    // are pushed at the head, giving {d1,a1}; c's index 5 lies outside the table and is ignored.
    scenes.ChangeDrawType(DRAWTYPE_CUSTOM_COLOR, nullptr, nullptr, false, true);
    EXPECT_EQ(Stack(), (std::vector<KytLink*>{&d1, &a1}));
}

TEST_F(AlphaTree, DrawTypeBroadcastAndItsMessage)
{
    quor::wgl::HWND main = quor::wgl::CreateStandInWindow(10, 10);
    // The main window handle is where the draw-type message is expected to go.
    KytEnv::hMainWnd = main;
    KytScenes scenes(&top, new RecordingScene(&top, "main"));
    static_cast<RecordingScene*>(scenes.GetTopScene(false))->InstallContents();
    auto* hidden = static_cast<RecordingScene*>(scenes.AddScene(new RecordingScene(nullptr, "hidden")));
    // The hidden scene is not normal, so a broadcast that does not ask for all scenes leaves it
    // alone.
    hidden->SetNormal(false);
    hidden->InstallContents();

    struct Case {
        bool showTarget;
        bool sphere;
        DRAWTYPE type;
        int message;  // 0: none sent
    } cases[] = {
        {false, false, DRAWTYPE_WIRE, 0},
        {true, true, DRAWTYPE_WIRE, 0},
        {true, false, DRAWTYPE_CUSTOM_COLOR, 1},
        {true, true, DRAWTYPE_CUSTOM_COLOR, 1},
        {false, true, DRAWTYPE_CUSTOM_COLOR, 2},
        {false, false, DRAWTYPE_CUSTOM_COLOR, 0},
    };
    // Only custom colour sends a message. Its wParam is 1 when the target link is shown, whatever
    // the sphere mode; it is 2 for sphere mode alone; and nothing is sent when neither is set.
    // Wire sends nothing.
    for (const Case& k : cases) {
        quor::wgl::ClearMessageLog(main);
        KytScene::bShowTargetLink = k.showTarget;
        KytLinkContents::Sphere.bSphereMode = k.sphere;
        scenes.ChangeDrawType(k.type, nullptr, nullptr, false, false);
        const auto& log = quor::wgl::MessageLog(main);
        if (k.message == 0) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_EQ(log[0].msg, 1157u);
            EXPECT_EQ(log[0].wParam, static_cast<quor::wgl::WPARAM>(k.message));
            EXPECT_EQ(log[0].lParam, 0);
        }
        // The head scene takes each type in turn.
        EXPECT_EQ(scenes.GetTopScene(false)->GetDrawType(), k.type);
    }
    // Scenes that are not normal keep their type unless all scenes are asked.
    EXPECT_EQ(hidden->GetDrawType(), DRAWTYPE_SHADE);
    // The custom-colour flag stays set from the last case. Broadcasting edge with the all-scenes
    // flag reaches the hidden scene too, and clears the flag.
    EXPECT_TRUE(scenes.IsCustomColor());
    scenes.ChangeDrawType(DRAWTYPE_EDGE, nullptr, nullptr, false, true);
    EXPECT_EQ(hidden->GetDrawType(), DRAWTYPE_EDGE);
    EXPECT_FALSE(scenes.IsCustomColor());
    // A single CheckSilhouette makes exactly one silhouette call, as KytEnv's counter shows.
    scenes.CheckSilhouette(main);
    EXPECT_EQ(KytEnv::nSilhouetteCalls, 1);
    // Resets KytEnv's statics so later tests start from scratch.
    KytEnv::Reset();
}

TEST_F(SceneFixture, MovingViewsAreBalanced)
{
    KytScenes scenes;
    auto* s = static_cast<RecordingScene*>(scenes.AddScene(new RecordingScene(nullptr, "s")));
    s->InstallContents();
    KytLinkContents::lfContributionRate = 0.018;
    KytLinkContents::lfContributionRateDynamic = 0.1;
    // Starting saves the static contribution rate and puts the dynamic one in its place (0.018
    // becomes 0.1). It also sets both the global moving flag and each scene's flag.
    scenes.StartMovingViews();
    EXPECT_TRUE(scenes.IsMovingViews());
    EXPECT_TRUE(KytScene::bMoving);
    EXPECT_TRUE(s->IsMoving());
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.1);
    scenes.StartMovingViews();  // ignored: the saved rate stays the real one
    // Ending puts back the saved 0.018 and clears both flags.
    scenes.EndMovingViews(false);
    EXPECT_FALSE(KytScene::bMoving);
    EXPECT_FALSE(s->IsMoving());
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.018);
    // A second End has nothing to restore, so the rate stays 0.018.
    scenes.EndMovingViews(false);
    EXPECT_DOUBLE_EQ(KytLinkContents::lfContributionRate, 0.018);
}

class PropertyValues : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        // The TZ value is copied before setenv, which may replace the environment string that
        // getenv pointed to. Pinning TZ to UTC makes the printed times fixed.
        const char* tz = std::getenv("TZ");
        savedTz = tz ? tz : "";
        hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
        root.nType = 1;
        root.AddChild(&p1);
        root.AddChild(&p2);
        root.AddChild(&p3);
        // p1 and p2 both carry key 7, p2 through the second node of its chain after key 3, so key
        // 3 matches p2 alone. p3 has review data with key 9 and review key 100.
        n1.ulKey = 7;
        p1.pAnnotate = &n1;
        n2.ulKey = 7;
        p2.pAnnotate = &other;
        other.ulKey = 3;
        other.pNext = &n2;
        dr.ulKey = 9;
        dr.ulDRKey = 100;
        p3.pDRAnnotate = &dr;
        // The static table is cleared and refilled, so each name gets the type code that decides
        // how its values are read. In the tests, values of "Odd" print as nothing.
        KytPropertyTableLink::Clear();
        KytPropertyTableLink::AddPropertyTableRec("Bought", 0);
        KytPropertyTableLink::AddPropertyTableRec("Count", 1);
        KytPropertyTableLink::AddPropertyTableRec("Weight", 2);
        KytPropertyTableLink::AddPropertyTableRec("Made", 4);
        KytPropertyTableLink::AddPropertyTableRec("Maker", 3);
        KytPropertyTableLink::AddPropertyTableRec("Odd", 9);
    }
    void TearDown() override
    {
        // The old TZ is restored, or removed if there was none, and tzset applies the change.
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        KytPropertyTableLink::Clear();
        SceneFixture::TearDown();
    }
    // Each helper fills only the member that its property's type reads.
    static KytPropertyValue Bool(bool b)
    {
        KytPropertyValue v;
        v.b = b;
        return v;
    }
    static KytPropertyValue Int(long l)
    {
        KytPropertyValue v;
        v.l = l;
        return v;
    }
    static KytPropertyValue Time(long long t)
    {
        KytPropertyValue v;
        v.t = t;
        return v;
    }
    // Returns the joined text, and optionally the found result, so one call can check both.
    std::string Query(KytScenes& scenes, const char* property, unsigned int key, int* found = nullptr)
    {
        CString out;
        int r = scenes.GetPartPropertyValue(property, key, out);
        if (found)
            *found = r;
        return static_cast<const char*>(out);
    }

    std::string savedTz;
    bool hadTz = false;
    KytLink root, p1, p2, p3;
    KytAnnotateData n1, n2, other;
    KytDRAnnotateData dr;
};

// Parts are joined with '/' in tree order, and the values within a part with ','.
TEST_F(PropertyValues, ValuesJoinedPerPartAndPerValue)
{
    KytScenes scenes(&root, nullptr);
    p1.propertyValues["Bought"] = {Bool(true)};
    p2.propertyValues["Bought"] = {Bool(false)};
    p1.propertyValues["Count"] = {Int(3), Int(-4)};
    p2.propertyValues["Count"] = {Int(5)};
    p1.propertyValues["Made"] = {Time(0), Time(86400 + 3661)};
    p2.propertyValues["Made"] = {Time(-1LL << 62)};  // no calendar can show it
    p1.propertyValues["Odd"] = {Int(1)};
    int found = 0;
    // p1 prints True and p2 False, and a result of 1 means parts were found.
    EXPECT_EQ(Query(scenes, "Bought", 7, &found), "True/False");
    EXPECT_EQ(found, 1);
    // p1's "3,-4" and p2's "5" give "3,-4/5".
    EXPECT_EQ(Query(scenes, "Count", 7), "3,-4/5");
    // In UTC, 0 is the epoch, and 86400+3661 is one day plus 1:01:01, so Jan 2 01:01:01. The time
    // -2^62 cannot be shown, so p2's part is left empty.
    EXPECT_EQ(Query(scenes, "Made", 7), "Thu Jan  1 00:00:00 1970,Fri Jan  2 01:01:01 1970/");
    // Both parts print empty, but the separator is still written.
    EXPECT_EQ(Query(scenes, "Odd", 7), "/");
    // A part that matches without a value still counts.
    EXPECT_EQ(Query(scenes, "Weight", 7, &found), "/");
    EXPECT_EQ(found, 1);
    // Key 3 matches only p2, so there is no separator.
    EXPECT_EQ(Query(scenes, "Count", 3), "5");
    EXPECT_EQ(Query(scenes, "Count", 8, &found), "");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Query(scenes, "Nothing", 7, &found), "");
    EXPECT_EQ(found, 0);
    CString out;
    // A null property name or a null annotation gives 0. Passing n1 itself uses its key 7, with
    // the same result as before.
    EXPECT_EQ(scenes.GetPartPropertyValue(nullptr, 7u, out), 0);
    EXPECT_EQ(scenes.GetPartPropertyValue("Count", static_cast<KytAnnotateData*>(nullptr), out), 0);
    EXPECT_EQ(scenes.GetPartPropertyValue("Count", &n1, out), 1);
    EXPECT_STREQ(out, "3,-4/5");
}

TEST_F(PropertyValues, ReviewKeysAndAnnotationObjects)
{
    KytScenes scenes(&root, nullptr);
    KytPropertyValue maker;
    maker.s = "ACME";
    p3.propertyValues["Maker"] = {maker};
    CString out;
    // The review key 100 together with key 9 finds p3, and key 8 finds nothing.
    EXPECT_EQ(scenes.GetPartPropertyValue("Maker", 100ul, 9u, out), 1);
    EXPECT_STREQ(out, "ACME");
    CString none;
    EXPECT_EQ(scenes.GetPartPropertyValue("Maker", 100ul, 8u, none), 0);
    // Review data alone is not enough: without a target link the lookup gives 0.
    AuxDRAnnotate unbound;
    unbound.pDRData = &dr;
    EXPECT_EQ(scenes.GetPartPropertyValue("Maker", &unbound, none), 0);  // no target link
    // Bound to p3, the object gives the same value as the key lookup.
    AuxDRAnnotate bound(AuxDRAnnotate::ID, &p3);
    bound.pDRData = &dr;
    CString viaObject;
    EXPECT_EQ(scenes.GetPartPropertyValue("Maker", &bound, viaObject), 1);
    EXPECT_STREQ(viaObject, "ACME");
}

TEST_F(SceneFixture, ForwardingRemovesAuxObjectsInEveryScene)
{
    KytScenes scenes;
    KytScene* a = scenes.AddScene("a");
    KytScene* b = scenes.AddScene("b");
    a->AddAuxContents(new RecordingAux("x", 5), AUX_STAGE_FIRST);
    b->AddAuxContents(new RecordingAux("y", 5), AUX_STAGE_SECOND);
    b->AddAuxContents(new RecordingAux("z", 5), AUX_STAGE_SECOND);
    // The removal is forwarded to every scene, and takes every object with ID 5 from both stages,
    // including both of b's.
    scenes.RemoveAuxContents(5u, false, true);
    EXPECT_EQ(a->SearchAuxContents(5), nullptr);
    EXPECT_EQ(b->SearchAuxContents(5), nullptr);
}

} // namespace

namespace {

TEST_F(SceneFixture, RootChangesRecheckTheVisibilityOfEveryObject)
{
    KytLink root, part;
    root.AddChild(&part);
    KytScenes scenes(&root, nullptr);
    KytScene* s = scenes.GetTopScene(false);
    s->AddAuxContents(new RecordingAux("f", 1), AUX_STAGE_FIRST);
    s->AddAuxContents(new RecordingAux("s", 2), AUX_STAGE_SECOND);
    ClearLog();
    // Passing the scene's current root again does nothing, so no object is rechecked.
    scenes.ChangeRootLink(s, &root, false);  // already its root: nothing
    EXPECT_TRUE(Log().empty());
    // A new root rechecks each aux object in stage order, first stage then second, and the list's
    // root follows the scene.
    scenes.ChangeRootLink(s, &part, false);
    EXPECT_EQ(Log(), (Strings{"f:CheckVisual", "s:CheckVisual"}));
    EXPECT_EQ(s->GetRootLink(), &part);
    EXPECT_EQ(scenes.GetRootLink(), &part);
    ClearLog();
    // Remake rechecks the visibility of the same objects again, in the same order.
    scenes.Remake(false);
    EXPECT_EQ(Log(), (Strings{"f:CheckVisual", "s:CheckVisual"}));
    // The overload that takes only a link switches the head scene's root.
    scenes.ChangeRootLink(&root, false, false);
    EXPECT_EQ(s->GetRootLink(), &root);
}

} // namespace

namespace {

TEST_F(SceneFixture, InitializeCountsShapesAndSetsEverySceneUpAgain)
{
    KytShape first, second;
    first.pNext = &second;
    KytEnv::pTopShape = &first;
    KytLink root;
    KytScenes scenes;
    KytScene* a = scenes.AddScene("a");
    KytScene* b = scenes.AddScene("b");
    ASSERT_TRUE(a->Create(NewOgl(16, 16), 16, 16));
    a->AddAuxContents(new RecordingAux("f", 1), AUX_STAGE_FIRST);
    ClearLog();
    // Counting follows the shape chain from KytEnv::pTopShape (first, then second, so 2) and binds
    // every scene to the new root.
    scenes.Initialize(&root, true);
    EXPECT_EQ(KytScenes::nShapeCnt, 2);
    EXPECT_EQ(a->GetRootLink(), &root);
    EXPECT_EQ(b->GetRootLink(), &root);
    // The created scene sets its objects up again; the other has no context yet.
    EXPECT_EQ(Log(), (Strings{"f:Create"}));
    // With a null root and false, the count comes out as 0.
    scenes.Initialize(nullptr, false);
    EXPECT_EQ(KytScenes::nShapeCnt, 0);
    // Resetting KytEnv clears pTopShape, which points at locals that are about to go out of scope.
    KytEnv::Reset();
}

// Refitting on a new part tree moves only the look-at point: the host's view angles stay as
// they were, also angles a camera was made with outside 0 to 360.
TEST_F(SceneFixture, InitializeRefitKeepsTheViewAngles)
{
    KytLink root;
    KytScenes scenes;
    KytScene* s = scenes.AddScene("a");
    ASSERT_TRUE(s->Create(NewOgl(16, 16), 16, 16));
    // The camera starts away from the origin, with angles outside 0 to 360.
    WqVector3D away(5.0, 5.0, 5.0);
    ASSERT_TRUE(s->AddCamera(new KytCamera("host", away, -30.0f, 400.0f)));
    // Refitting moves the look-at point to the origin for this root, but keeps -30 and 400
    // exactly, without wrapping them.
    scenes.Initialize(&root, true);
    float direct = 0.0f, zenith = 0.0f;
    ASSERT_TRUE(s->GetViewPoint(&direct, &zenith));
    EXPECT_EQ(direct, -30.0f);
    EXPECT_EQ(zenith, 400.0f);
    const WqVector3D& at = s->GetActiveCamera()->GetLookAtPosition();
    EXPECT_EQ(at.x, 0.0);
    EXPECT_EQ(at.y, 0.0);
    EXPECT_EQ(at.z, 0.0);
}

} // namespace
