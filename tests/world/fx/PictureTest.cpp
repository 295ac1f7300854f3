/*
 * Exercises the picture tree directly, outside any scene: PictureEmpty, Picture and UVSprite
 * objects are built with fake scene pointers and freed through DeletingDestructor. The fixture
 * installs the recording renderer in the global interface table over an in-memory file system, and
 * it releases the shared picture material at teardown. Seeded random tests mutate trees and check
 * cached world matrices and the children flag against values rebuilt from scratch. Fixed cases pin
 * down scale, mirroring, rotation wrap, position blend, shadows, reparenting, quad vertices and
 * shared effects, and UV sprites are checked for sheet loading and for stepping in lockstep with a
 * plain model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/host/MemoryFileSystem.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/RecordingRenderer.h"
#include "tests/support/world/LogCapture.h"
#include "tests/support/world/fx/PictureTrees.h"
#include "tests/support/world/SheetFileWriter.h"
#include "world/core/InterfaceTable.h"
#include "world/core/math/Matrix.h"
#include "world/fx/Picture.h"
#include "world/fx/SharedEffects.h"
#include "world/fx/UVSprite.h"

namespace quor::world {
namespace {

// Only compared by address.
IScene* SceneA() { return reinterpret_cast<IScene*>(0x1000); }
// A second address, so a picture made for it belongs to a different scene than one made for
// SceneA.
IScene* SceneB() { return reinterpret_cast<IScene*>(0x2000); }

// Pictures are destroyed with DeletingDestructor, not delete. An Owned root frees its whole
// subtree this way, which is why children added below are raw new pointers.
struct Deleter {
    void operator()(PictureBase* p) const { p->DeletingDestructor(); }
};
using Owned = std::unique_ptr<PictureBase, Deleter>;

struct Pictures : testing::Test {
    // log takes ownership of the file system, while MakeFiles leaves a raw pointer to it in files.
    Pictures() : log(MakeFiles(files)) {
        // Pictures reach the renderer through Interfaces(), so it must be set before any picture
        // is made.
        Interfaces().renderer = &renderer();
        renderer().Attach(files, nullptr);
    }
    // Runs before the members are destroyed, so the renderer still exists when the shared material
    // is released, and no material carries over into the next test.
    ~Pictures() override { ReleasePictureMaterial(); }
    static std::unique_ptr<host::ResFileSystemBase> MakeFiles(host::MemoryFileSystem*& out) {
        auto fs = std::make_unique<host::MemoryFileSystem>();
        out = fs.get();
        return fs;
    }
    host::RecordingRenderer& renderer() { return log.bound.host.renderer; }

    // Declared before log: members are initialised in declaration order, so files is set to
    // nullptr first and then filled by MakeFiles. With the order swapped, the default would
    // overwrite the pointer.
    host::MemoryFileSystem* files = nullptr;
    test::LogCapture log;
};

// Reference world matrix rebuilt from scratch. It combines the local matrix with the parent's
// recomputed world, recursing up to the root, without reading any cached world value.
Matrix Recompute(PictureBase* p) {
    Matrix m = p->GetLocalMatrix();
    if (PictureBase* parent = p->ParentBase()) {
        Matrix pw = Recompute(parent);
        MatrixMultiplyPlain(m, pw, m);
    }
    return m;
}

TEST_F(Pictures, RandomTreeKeepsMatricesConsistent) {
    // Fixed seed, so every run draws the same trees and operations.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f), ang(-400.0f, 400.0f), scl(0.3f, 2.0f);
    Owned root(new PictureEmpty(SceneA()));
    std::vector<PictureBase*> all{root.get()};
    // Each new picture hangs under one already in the tree, so all 41 start connected to the root.
    for (int i = 0; i < 40; ++i) {
        auto* p = new PictureEmpty(SceneA());
        ASSERT_TRUE(all[rng() % all.size()]->AddChild(p, false));
        all.push_back(p);
    }
    for (int step = 0; step < 400; ++step) {
        // p skips index 0, so the root itself is never moved or reparented; q may be any picture,
        // including p.
        PictureBase* p = all[1 + rng() % (all.size() - 1)];
        PictureBase* q = all[rng() % all.size()];
        // Each value drawn in its own statement, so every compiler draws the same case.
        const auto point = [&] {
            const float x = pos(rng);
            return std::pair{x, pos(rng)};
        };
        switch (rng() % 7) {
            case 0: {
                const auto [x, y] = point();
                p->SetLocalPosition(x, y);
                break;
            }
            case 1: {
                const auto [x, y] = point();
                p->SetPosition(x, y);
                break;
            }
            case 2: p->Rotate(ang(rng)); break;
            case 3: {
                const float sx = scl(rng);
                // One draw in four flips the x scale negative, covering mirrored transforms.
                const float sign = rng() % 4 == 0 ? -1.0f : 1.0f;
                p->SetLocalScale(sx * sign, scl(rng));
                break;
            }
            case 4: {
                // Cycles are refused and leave the tree unchanged.
                const bool cycle = [&] {
                    for (PictureBase* a = q; a; a = a->ParentBase())
                        if (a == p) return true;
                    return false;
                }();
                PictureBase* before = p->ParentBase();
                // The second argument is drawn at random so both AddChild modes are covered.
                EXPECT_EQ(q->AddChild(p, rng() % 2 == 0), !cycle);
                if (cycle) {
                    EXPECT_EQ(p->ParentBase(), before);
                }
                break;
            }
            case 5: {
                const auto [x, y] = point();
                p->RotateAboutWorldPoint(x, y, ang(rng));
                break;
            }
            default: p->SetRotation(ang(rng)); break;
        }
    }
    for (PictureBase* p : all) {
        const Matrix expect = Recompute(p);
        const Matrix& got = p->GetWorldMatrix();
        // The tolerance scales with the expected entry: 0.01 for an entry near 0, about 3 for a
        // translation of 300.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(got.m[i], expect.m[i], 1e-2f * (1.0f + std::fabs(expect.m[i])));
        const PicPoint a{12.5f, -40.0f};
        // A round trip through world space and back must return the same local point.
        const PicPoint b = p->WorldToLocal(p->LocalToWorld(a));
        EXPECT_NEAR(b.x, a.x, 1e-2f);
        EXPECT_NEAR(b.y, a.y, 1e-2f);
    }
    // Pictures outside the tree's root go with it: every one was reachable.
    for (PictureBase* p : all)
        if (p != root.get() && !p->ParentBase()) root->AddChild(p, false);
}

// The children flag the scene's pass reads in place of the list follows every change of it.
TEST_F(Pictures, ChildrenFlagFollowsEveryListChange) {
    // A different seed; the operations mix adds, moves, removals, handing children up, detaching
    // and deletion.
    std::mt19937 rng(9);
    Owned root(new PictureEmpty(SceneA()));
    std::vector<PictureBase*> live{root.get()};
    for (int step = 0; step < 600; ++step) {
        PictureBase* p = live[rng() % live.size()];
        PictureBase* q = live[rng() % live.size()];
        switch (rng() % 7) {
            case 0:
            case 1: {
                // Cases 0 and 1 both add, so the tree tends to grow over the 600 steps.
                auto* c = new PictureEmpty(SceneA());
                ASSERT_TRUE(q->AddChild(c, false));
                live.push_back(c);
                break;
            }
            case 2:
                // The root stays the root: it owns whatever is left at the end.
                if (p != root.get()) q->AddChild(p, rng() % 2 == 0);
                break;
            case 3:
                // Only a picture with a parent can be removed; the root and detached pictures are
                // skipped.
                if (p->ParentBase()) p->ParentBase()->RemoveChild(p, false);
                break;
            case 4: p->PassChildrenToParent(); break;
            case 5: p->DetachChildren(); break;
            default:
                if (p != root.get()) {
                    // Destroying takes the subtree with it.
                    const std::vector<PictureBase*> gone = test::SubtreeOf(live, p);
                    // gone is collected before deletion, since the subtree can't be walked
                    // afterwards. Each freed picture leaves live, so later steps never touch it.
                    p->DeletingDestructor();
                    for (PictureBase* x : gone) live.erase(std::find(live.begin(), live.end(), x));
                }
                break;
        }
        // Checked after every step, so a step that changes the list without the flag fails at that
        // step.
        for (PictureBase* x : live) ASSERT_EQ(x->HasChildren(), !x->Children().empty()) << "step " << step;
    }
    for (PictureBase* p : live)
        if (p != root.get() && !p->ParentBase()) root->AddChild(p, false);
}

TEST_F(Pictures, ForeignSceneAndNullRefused) {
    Owned a(new PictureEmpty(SceneA()));
    Owned b(new PictureEmpty(SceneB()));
    // Refused in each case: a child from another scene, null, and the picture itself.
    EXPECT_FALSE(a->AddChild(b.get(), false));
    EXPECT_FALSE(a->AddChild(nullptr, false));
    EXPECT_FALSE(a->AddChild(a.get(), false));
    EXPECT_EQ(a->GetChildCount(), 0);
    // Indexes outside 0..count-1, negative ones included, give null.
    EXPECT_EQ(a->GetChild(0), nullptr);
    EXPECT_EQ(a->GetChild(-1), nullptr);
}

TEST_F(Pictures, EdgeTable) {
    // The size and pivot checks below expect 100 x 50 from this texture.
    renderer().Store()->DefineTexture("pic.dds", host::TextureDesc{1, 0, 100, 50, 3, true});
    Owned pic(new Picture(SceneA()));
    auto* p = static_cast<Picture*>(pic.get());
    ASSERT_TRUE(p->Load("pic.dds"));
    EXPECT_FLOAT_EQ(p->GetSize().x, 100.0f);
    p->SetAnchor(4);
    EXPECT_FLOAT_EQ(p->GetPivot().x, 50.0f);
    EXPECT_FLOAT_EQ(p->GetPivot().y, 25.0f);
    p->SetAnchor(9);
    EXPECT_FLOAT_EQ(p->GetPivot().x, 0.0f);
    EXPECT_FLOAT_EQ(p->GetPivot().y, 0.0f);

    // A factor this close to 1 does not count as a scale.
    p->SetLocalScale(1.00005f, 1.0f);
    EXPECT_FALSE(p->HasLocalScale());
    p->SetLocalScale(-1.0f, 1.0f);
    // Its own x flip mirrors it. Under a parent flipped in y, the two flips combine and it is no
    // longer mirrored.
    EXPECT_TRUE(p->IsMirrored());
    Owned parent(new PictureEmpty(SceneA()));
    parent->SetLocalScale(1.0f, -1.0f);
    ASSERT_TRUE(parent->AddChild(p, false));
    EXPECT_FALSE(p->IsMirrored());
    parent->RemoveChild(p, false);

    p->SetLocalRotation(350.0f);
    p->Rotate(30.0f);
    EXPECT_FLOAT_EQ(p->GetLocalRotation(), 20.0f);
    // 330 + 30 lands exactly on 360, which stays 360: only sums past a full turn wrap.
    p->SetLocalRotation(330.0f);
    p->Rotate(30.0f);
    EXPECT_FLOAT_EQ(p->GetLocalRotation(), 360.0f);

    Owned root(new PictureEmpty(SceneA()));
    // A blend of 0.5 halves the local position, so 10 becomes 5 in GetPosition.
    root->SetPositionBlend(0.5f, 0.5f);
    root->SetLocalPosition(10.0f, 0.0f);
    EXPECT_FLOAT_EQ(root->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(root->GetPosition().y, 0.0f);
    // Loading a file the store does not define fails.
    EXPECT_FALSE(p->Load("missing.dds"));
}

TEST_F(Pictures, ShadowFollowsAndNeedsItsTexture) {
    Owned p(new PictureEmpty(SceneA()));
    // CreateShadow fails until a ShadowRound texture is defined.
    EXPECT_FALSE(p->CreateShadow(nullptr));
    renderer().Store()->DefineTexture("ShadowRound");
    ASSERT_TRUE(p->CreateShadow(nullptr));
    Picture* shadow = p->GetShadow();
    ASSERT_NE(shadow, nullptr);
    // The shadow is 64 x 32, with its pivot at x = 32, the horizontal centre.
    EXPECT_FLOAT_EQ(shadow->GetSize().x, 64.0f);
    EXPECT_FLOAT_EQ(shadow->GetSize().y, 32.0f);
    EXPECT_FLOAT_EQ(shadow->GetPivot().x, 32.0f);
    // Hiding the shadow directly does not last: once the owner moves, the shadow follows it to
    // (70, 80) and reports state 1 again.
    shadow->SetDisplayState(0, false);
    p->SetLocalPosition(70.0f, 80.0f);
    EXPECT_FLOAT_EQ(shadow->GetPosition().x, 70.0f);
    EXPECT_FLOAT_EQ(shadow->GetPosition().y, 80.0f);
    EXPECT_EQ(shadow->GetDisplayState(), 1);
    // Destroying the owner also frees the shadow's texture and primitive, so nothing stays live.
    p.reset();
    EXPECT_EQ(renderer().LiveTextures(), 0);
    EXPECT_EQ(renderer().LivePrimitives(), 0);
}

TEST_F(Pictures, KeepWorldAndSingularParent) {
    Owned parent(new PictureEmpty(SceneA()));
    parent->SetLocalPosition(100.0f, 50.0f);
    parent->SetLocalRotation(90.0f);
    auto* child = new PictureEmpty(SceneA());
    child->SetLocalPosition(10.0f, 20.0f);
    // With keepWorld true, the child keeps its world position (10, 20) despite the moved and
    // rotated parent.
    ASSERT_TRUE(parent->AddChild(child, true));
    EXPECT_NEAR(child->GetPosition().x, 10.0f, 1e-3f);
    EXPECT_NEAR(child->GetPosition().y, 20.0f, 1e-3f);
    // A parent without an inverse: the child keeps its local transform, nothing non-finite.
    Owned flat(new PictureEmpty(SceneA()));
    // Zero scale makes the parent singular, so there is no inverse with which to keep the world
    // position.
    flat->SetLocalScale(0.0f, 0.0f);
    auto* other = new PictureEmpty(SceneA());
    other->SetLocalPosition(3.0f, 4.0f);
    ASSERT_TRUE(flat->AddChild(other, true));
    EXPECT_FLOAT_EQ(other->GetLocalPosition().x, 3.0f);
    EXPECT_TRUE(std::isfinite(other->GetLocalRotation()));
    Matrix zero{};
    // An all-zero local transform still yields a finite rotation, which reads back as 0.
    other->SetLocalTransform(zero);
    EXPECT_FLOAT_EQ(other->GetLocalRotation(), 0.0f);
}

TEST_F(Pictures, DetachHandsChildrenUp) {
    Owned root(new PictureEmpty(SceneA()));
    auto* mid = new PictureEmpty(SceneA());
    auto* leaf = new PictureEmpty(SceneA());
    root->AddChild(mid, false);
    mid->AddChild(leaf, false);
    mid->SetLocalPosition(5.0f, 5.0f);
    leaf->SetLocalPosition(1.0f, 1.0f);
    // Detach hands leaf to root and keeps its world position: 5 + 1 = 6.
    mid->Detach();
    EXPECT_EQ(leaf->GetParent(), root.get());
    EXPECT_NEAR(leaf->GetPosition().x, 6.0f, 1e-4f);
    EXPECT_EQ(mid->GetParent(), nullptr);
    // mid is no longer in the tree, so it must be freed by hand; root keeps only leaf.
    mid->DeletingDestructor();
    EXPECT_EQ(root->GetChildCount(), 1);
}

TEST_F(Pictures, QuadCornersPlainAndRotated) {
    // The vertex checks below assume a 40 x 20 quad.
    renderer().Store()->DefineTexture("q.dds", host::TextureDesc{1, 0, 40, 20, 3, true});
    Owned owned(new Picture(SceneA()));
    auto* p = static_cast<Picture*>(owned.get());
    ASSERT_TRUE(p->Load("q.dds"));
    p->SetPivot(10.0f, 5.0f);
    p->SetLocalPosition(100.0f, 200.0f);
    p->SetLocalScale(2.0f, 2.0f);
    p->Render(true, false);
    auto* prim = static_cast<host::RecordingPrimitive*>(p->Primitive());
    ASSERT_EQ(prim->vertices.size(), 4u);
    // Worked: x runs from 100 + 2 * (0 - 10) = 80 to 100 + 2 * (40 - 10) = 160, and y from 200 + 2
    // * (0 - 5) = 190 to 200 + 2 * (20 - 5) = 230. No half-pixel shift appears in this unrotated
    // case.
    EXPECT_FLOAT_EQ(prim->vertices[0].x, 80.0f);
    EXPECT_FLOAT_EQ(prim->vertices[0].y, 190.0f);
    EXPECT_FLOAT_EQ(prim->vertices[2].x, 160.0f);
    EXPECT_FLOAT_EQ(prim->vertices[2].y, 230.0f);
    EXPECT_EQ(prim->drawCount, 1);
    p->SetLocalScale(1.0f, 1.0f);
    p->SetLocalRotation(90.0f);
    p->Render(true, false);
    // (-10, -5) turned by 90 degrees is (5, -10); then the half-pixel shift.
    EXPECT_NEAR(prim->vertices[0].x, 104.5f, 1e-3f);
    EXPECT_NEAR(prim->vertices[0].y, 189.5f, 1e-3f);
    // After three Render calls with different flags, drawCount reads 2.
    p->Render(false, true);
    EXPECT_EQ(prim->drawCount, 2);
}

TEST_F(Pictures, SharedEffectsMadeAndFreed) {
    // Counts are taken relative to before, so effects left by other code don't matter.
    const int before = renderer().LiveEffects();
    CreatePictureMaterial();
    // A second CreatePictureMaterial makes no new effect.
    CreatePictureMaterial();
    EXPECT_EQ(renderer().LiveEffects(), before + 1);
    {
        Owned s(new UVSprite(SceneA()));
        Owned t(new UVSprite(SceneA()));
        // Two sprites add only one effect between them, so they share it.
        EXPECT_EQ(renderer().LiveEffects(), before + 2);
    }
    ReleasePictureMaterial();
    // After release, the count is back to where it started and the shared material pointer is
    // null.
    EXPECT_EQ(renderer().LiveEffects(), before);
    EXPECT_EQ(Picture::SharedMaterial(), nullptr);
}

// --- UV sprites -------------------------------------------------------------------------------

struct Sprites : Pictures {
    // Writes the sheet file into the memory file system under name, then makes a sprite that owned
    // frees at test end. owned is destroyed before the base destructor releases the shared
    // material.
    UVSprite* Make(const test::SheetFileDesc& desc, const char* name = "s.spr") {
        files->AddFile(name, test::WriteSheetFile(desc));
        auto* s = new UVSprite(SceneA());
        owned.emplace_back(s);
        return s;
    }
    std::vector<Owned> owned;
};

TEST_F(Sprites, CellSizeAndBlankTexture) {
    renderer().Store()->DefineTexture("fx/sheet.dds", host::TextureDesc{1, 0, 512, 256, 3, true});
    // The default sheet names fx/sheet.dds, and its cells come out as 512 / 4 by 256 / 2 = 128 x
    // 128.
    UVSprite* s = Make({});
    ASSERT_TRUE(s->Load("s.spr"));
    EXPECT_FLOAT_EQ(s->GetSize().x, 128.0f);
    EXPECT_FLOAT_EQ(s->GetSize().y, 128.0f);
    test::SheetFileDesc missing;
    missing.texture = "fx/none.dds";
    UVSprite* blank = Make(missing, "b.spr");
    // A missing sheet texture still loads, with a blank texture in its place.
    ASSERT_TRUE(blank->Load("b.spr"));
    EXPECT_NE(blank->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(blank->GetSize().x, 64.0f);  // the blank 256 x 256 over 4 columns
}

TEST_F(Sprites, BadSheetsFail) {
    const struct {
        const char* columns;
        const char* rows;
        const char* frames;
    } cases[] = {{"0", "2", "1"}, {"4", "0", "1"}, {"4", "2", "0"}, {"-1", "2", "1"}, {"x", "2", "1"}};
    for (const auto& c : cases) {
        test::SheetFileDesc d;
        d.columns = c.columns;
        d.rows = c.rows;
        d.third = c.frames;
        UVSprite* s = Make(d);
        // The log is cleared before each Load, so Contains sees only this load's messages. Every
        // bad sheet reports the same not-found message.
        log.Clear();
        EXPECT_FALSE(s->Load("s.spr")) << c.columns << c.rows << c.frames;
        EXPECT_TRUE(log.Contains("Sprite texture file s.spr is not found!"));
        EXPECT_EQ(s->GetTexture(), nullptr);
    }
    UVSprite* s = Make({});
    // A sheet file that does not exist fails as well.
    EXPECT_FALSE(s->Load("nowhere.spr"));
}

// A plain model of the stepping rules, side by side with the sprite.
struct SteppingModel {
    // The fields counter, u, v, cw, ch, endU, fpc and loop are filled positionally, in that order,
    // by the brace list in the test.
    float counter = 0, u = 0, v = 0, cw, ch, endU, fpc;
    bool loop, stepping = true;
    // Each call first resets to (0, 0) once the last row reaches endU, stopping for good when not
    // looping. It then either advances u by cw, wrapping to the next row, or counts one more
    // render.
    void Render() {
        if (v >= 1 - ch && u >= endU) {
            u = v = 0;
            if (!loop) stepping = false;
        }
        // Trace with fpc 0 and cw 0.25: render 1 raises counter to 1, and render 2 moves u to 0.25
        // and zeroes counter.
        if (counter > fpc && stepping) {
            counter = 0;
            u += cw;
            if (u >= 1) {
                u = 0;
                v += ch;
                if (v >= 1) v = 0;
            }
        } else {
            counter += 1;
        }
    }
};

TEST_F(Sprites, StepsLikeThePlainModel) {
    for (const char* loop : {"1", "0"}) {
        test::SheetFileDesc d;
        d.length = "0";  // frames per cell 0: a new cell every second render
        d.loop = loop;
        d.fourth = "2";
        UVSprite* s = Make(d);
        ASSERT_TRUE(s->Load("s.spr"));
        EXPECT_FLOAT_EQ(s->FramesPerCell(), 0.0f);
        // cw 0.25 and ch 0.5 match the 4-by-2 sheet, and fpc 0 matches FramesPerCell above.
        SteppingModel m{0, 0, 0, 0.25f, 0.5f, 0.5f, 0.0f, loop[0] == '1'};
        auto* prim = static_cast<host::RecordingPrimitive*>(s->Primitive());
        for (int i = 0; i < 200; ++i) {
            // Taken before rendering: the vertex shows the cell from before this call's step, or
            // cell 0 when the call resets first.
            const float u = m.u, v = m.v;
            const bool reset = v >= 1 - m.ch && u >= m.endU;
            s->Render(true, false);
            m.Render();
            // Exact equality: the model must make the same float additions as the sprite.
            ASSERT_EQ(s->U(), m.u) << i;
            ASSERT_EQ(s->V(), m.v) << i;
            ASSERT_FLOAT_EQ(prim->vertices[0].u, reset ? 0.0f : u) << i;
        }
        // Without looping, u reaches 0.5 on the second row at render 12 and the reset stops
        // stepping at render 13, well within the 200 renders.
        if (loop[0] == '0') {
            EXPECT_FALSE(s->IsStepping());
            EXPECT_EQ(s->U(), 0.0f);
            EXPECT_EQ(s->V(), 0.0f);
        }
    }
}

}  // namespace
}  // namespace quor::world
