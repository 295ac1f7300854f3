/*
 * Exercises the skeletal mesh data loader with files produced by the test's writer: Load turns a
 * MeshDesc into bytes and hands them to LoadFromMemory. The tests cover root detection, which
 * fields each file version carries, bind matrices and their inverses, per-animation bounds and
 * their unions, refusal of malformed skeletons and of weighted influences outside the skeleton,
 * socket-to-bone linking from binary data and XML, truncated input, the stats report, and bounds
 * built through the setters matching bounds read from a file. A refused load is expected to leave
 * boneCount and lodCount at zero.
 */
#include "world/skeleton/MeshSkeletalData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/world/LogCapture.h"
#include "tests/support/world/MeshFileWriter.h"
#include "platform/host/IXmlNode.h"
#include "world/core/XmlNodePtr.h"

namespace {

using namespace quor;
using namespace quor::test;

// The name "s.mom" is the one the failure messages below are expected to quote.
bool Load(MeshSkeletalData& d, const MeshDesc& desc) {
    const auto file = WriteMom(desc);
    return d.LoadFromMemory("s.mom", file.data(), file.size());
}

TEST(MeshSkeletalData, RootDetection) {
    struct Case {
        std::vector<std::uint8_t> parents;
        std::uint16_t root;
    };
    // 255 marks a bone with no parent. rootBone is the single bone with parent 255: {255, 0, 1}
    // gives 0 and {1, 255, 1} gives 1. With two such bones, as bones 0 and 2 in the first case, it
    // stays 255.
    const Case cases[] = {
        {{255, 0, 255}, 255},
        {{255, 0, 1}, 0},
        {{1, 255, 1}, 1},
    };
    LogCapture log;
    for (const Case& c : cases) {
        MeshDesc desc = MakeMesh(0x30011, 1, 1, 1);
        desc.skeleton.parents = c.parents;
        MeshSkeletalData d;
        ASSERT_TRUE(Load(d, desc)) << log.Joined();
        EXPECT_EQ(d.rootBone, c.root);
        EXPECT_EQ(d.boneCount, 3);
    }
}

TEST(MeshSkeletalData, EveryVersionReadsItsSkeleton) {
    const std::uint32_t versions[] = {0x20000, 0x20002, 0x20010, 0x20014, 0x20015, 0x20016, 0x30000, 0x30011};
    LogCapture log;
    for (std::uint32_t v : versions) {
        SCOPED_TRACE(testing::Message() << std::hex << v);
        const MeshDesc desc = MakeMesh(v, 1);
        MeshSkeletalData d;
        ASSERT_TRUE(Load(d, desc)) << log.Joined();
        EXPECT_EQ(d.boneCount, 3);
        EXPECT_EQ(d.rootBone, 0);
        EXPECT_STREQ(d.GetBoneName(2), "bone2");
        // Bones are numbered 0 to 2, so index 3 has no name and gives null.
        EXPECT_EQ(d.GetBoneName(3), nullptr);
        // Per-bone bounds start at 0x20016, bind poses at 0x20010, the set list at 0x20015.
        EXPECT_EQ(d.boneBounds.size(), v >= 0x20016 ? 3u : 0u);
        EXPECT_EQ(d.bindMatrices != nullptr, v >= 0x20010);
        ASSERT_EQ(d.animationSets.size(), 1u);
        EXPECT_EQ(d.animationSets[0].name, "walk.ani");
        EXPECT_EQ(d.animationSets[0].animations.size(), v >= 0x20015 ? 1u : 0u);
        ASSERT_EQ(d.lodCount, int(desc.lods.size()));
        const auto& lod = static_cast<const MeshSkelVertexData&>(*d.lods[0]);
        EXPECT_EQ(lod.boneIndices, desc.lods[0].boneIndices);
        EXPECT_EQ(lod.weights, desc.lods[0].weights);
        // The oldest exporter faced the other way: frame 0 is turned half a turn about y.
        const float x = desc.lods[0].positions[3], z = desc.lods[0].positions[5];
        if (v < 0x20002) {
            // A half turn about y maps (x, z) to (-x, -z), so only versions before 0x20002 show
            // negated coordinates.
            EXPECT_NEAR(lod.positions[1].x, -x, 1e-3f);
            EXPECT_NEAR(lod.positions[1].z, -z, 1e-3f);
        } else {
            EXPECT_EQ(lod.positions[1].x, x);
        }
    }
}

TEST(MeshSkeletalData, BindInversesMultiplyToIdentity) {
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, MakeMesh(0x30011, 1)));
    for (std::uint32_t b = 0; b < d.boneCount; ++b) {
        Matrix product;
        // Each bone's bind matrix times its inverse must give identity within 1e-5, entry by
        // entry.
        MatrixMultiplyPlain(*d.GetBindMatrix(b), *d.GetInverseBindMatrix(b), product);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << b;
        }
    }
}

TEST(MeshSkeletalData, AnimationBoundsAndPairUnions) {
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, MakeMesh(0x30011, 1)));
    ASSERT_EQ(d.animationSets[0].contentHash, 0xABCDu);
    // Frames at x = 0 and x = 2 (radius 1): the union spans -1..3 with radius (2 + 1 + 1) / 2.
    const Bounds& u = d.GetAnimationBounds(0, 0, 0);
    EXPECT_EQ(u.centre.x, 1.0f);
    EXPECT_EQ(u.half.x, 2.0f);
    EXPECT_EQ(u.radius, 2.0f);
    EXPECT_EQ(d.GetAnimationBounds(1, 0, 0).centre.x, 2.0f);  // the last entry repeats the last frame
    EXPECT_EQ(&d.GetAnimationBounds(0, 5, 0), &d.bounds);     // no such animation
    EXPECT_EQ(d.skeletalMemorySize, 2u * 56);
    EXPECT_EQ(d.boundsEntryCounts, std::vector<std::uint32_t>{4});
}

// Index 6 of a bone's bounds is the radius in this test. A NaN there drops all bone bounds, but
// the load still succeeds.
TEST(MeshSkeletalData, NaNRadiusDropsBoneBounds) {
    MeshDesc desc = MakeMesh(0x30011, 1);
    desc.skeleton.boneBounds[0][6] = std::nanf("");
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, desc));
    EXPECT_TRUE(d.boneBounds.empty());
}

TEST(MeshSkeletalData, BadSkeletonsAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(MeshDesc&);
    };
    const Case cases[] = {
        {"256 bones", [](MeshDesc& m) {
             m.skeleton.parents.assign(256, 255);
             m.skeleton.parents[0] = 255;
         }},
        {"parent past the bones", [](MeshDesc& m) { m.skeleton.parents = {255, 3, 0}; }},
        // Playback walks up the parents to a root; on these it would never end.
        {"no root at all", [](MeshDesc& m) { m.skeleton.parents = {1, 2, 0}; }},
        {"two bones parent each other", [](MeshDesc& m) { m.skeleton.parents = {1, 0, 1}; }},
        {"a self-parented bone", [](MeshDesc& m) { m.skeleton.parents = {0, 0, 1}; }},
        {"a loop beside a root", [](MeshDesc& m) { m.skeleton.parents = {255, 2, 1}; }},
        {"a self-parented bone beside a root", [](MeshDesc& m) { m.skeleton.parents = {0, 255, 1}; }},
        {"skinned vertex names a missing bone", [](MeshDesc& m) { m.lods[0].boneIndices[4] = 3; }},
        {"plain mesh type", [](MeshDesc& m) { m.type = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshDesc desc = MakeMesh(0x30011, 1, 1, 1);
        c.edit(desc);
        LogCapture log;
        MeshSkeletalData d;
        EXPECT_FALSE(Load(d, desc));
        EXPECT_TRUE(log.Contains("Failed to read mesh file s.mom!")) << log.Joined();
        EXPECT_EQ(d.boneCount, 0);
        EXPECT_EQ(d.lodCount, 0);
    }
    // These two tables, one with an out-of-range parent and one with a loop, also log the
    // bad-format error.
    for (const std::vector<std::uint8_t>& parents : {std::vector<std::uint8_t>{255, 3, 0}, {1, 0, 1}}) {
        MeshDesc desc = MakeMesh(0x30011, 1, 1, 1);
        desc.skeleton.parents = parents;
        LogCapture log;
        MeshSkeletalData d;
        EXPECT_FALSE(Load(d, desc));
        EXPECT_TRUE(log.Contains("[ERROR] Bad format in mesh file s.mom!"));
    }
}

TEST(MeshSkeletalData, ParentsReachRootsAgainstAnOracle) {
    // Every parent table of up to four bones over {0, .., 3, 255}: a table is sound when each
    // bone's chain of parents reaches 255 without meeting itself.
    const std::uint8_t values[] = {0, 1, 2, 3, 255};
    for (std::uint16_t count = 1; count <= 4; ++count) {
        std::size_t tables = 1;
        // There are 5^count tables: 625 for four bones.
        for (std::uint16_t b = 0; b < count; ++b) tables *= std::size(values);
        for (std::size_t t = 0; t < tables; ++t) {
            std::uint8_t parents[4] = {};
            // t is read as a base-5 number, one digit per bone. With count 2 and t = 7, bone 0
            // gets values[2] = 2 and bone 1 gets values[1] = 1.
            for (std::size_t b = 0, rest = t; b < count; ++b, rest /= std::size(values)) {
                parents[b] = values[rest % std::size(values)];
            }
            bool sound = true;
            for (int bone = 0; bone < count && sound; ++bone) {
                bool seen[4] = {false, false, false, false};
                int at = bone;
                while (at != 255 && sound) {
                    // A step fails when the parent lies outside the bone count or was already
                    // visited on this walk. So with count 2, a parent of 3 is unsound and bone 0
                    // with parent 0 is a loop.
                    sound = at < count && !seen[at];
                    if (sound) seen[at] = true;
                    if (sound) at = parents[at];
                }
            }
            EXPECT_EQ(MeshSkeletalData::ParentsReachRoots(parents, count), sound)
                << count << ": " << int(parents[0]) << " " << int(parents[1]) << " " << int(parents[2]) << " "
                << int(parents[3]);
        }
    }
}

TEST(MeshSkeletalData, WeightedInfluencesMustNameABone) {
    struct Case {
        const char* what;
        std::size_t bones;
        std::uint8_t index;
        float weight;
        bool loads;
    };
    // A slot with nonzero weight must name an existing bone. 255 is always accepted, a zero-weight
    // slot may name anything, and a negative weight counts as weighted.
    const Case cases[] = {
        {"255 is no bone", 3, 255, 1.0f, true},
        {"255 is no bone, also without bones", 0, 255, 1.0f, true},
        {"an unused slot names bone 0 with weight 0", 0, 0, 0.0f, true},
        {"unweighted slot past the bones", 3, 9, 0.0f, true},
        {"last bone", 3, 2, 0.5f, true},
        {"weighted bone 0 of a skeleton without bones", 0, 0, 1.0f, false},
        {"weighted bone 7 of a skeleton without bones", 0, 7, 1.0f, false},
        {"weighted bone one past the last", 3, 3, 0.25f, false},
        {"negative weight still weighs", 3, 200, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshDesc desc = MakeMesh(0x30011, 1, 1, 1);
        // All per-bone arrays are cut to the case's bone count, and the sockets are dropped so
        // they do not depend on the removed bones.
        desc.skeleton.parents.resize(c.bones);
        desc.skeleton.names.resize(c.bones);
        desc.skeleton.boneBounds.resize(c.bones);
        desc.skeleton.bind.resize(c.bones);
        desc.sockets.clear();
        LodDesc& lod = desc.lods[0];
        for (std::size_t v = 0; v < lod.vertexCount; ++v) {
            // Slot 0 of every vertex is valid for any skeleton; slot 1 carries the case.
            lod.boneIndices[v * 4 + 0] = 255;
            lod.boneIndices[v * 4 + 1] = 0;
            lod.weights[v * 4 + 1] = 0.0f;
        }
        // Offset 4 + 1 is slot 1 of vertex 1, the only slot that carries the case.
        lod.boneIndices[4 + 1] = c.index;
        lod.weights[4 + 1] = c.weight;
        LogCapture log;
        MeshSkeletalData d;
        EXPECT_EQ(Load(d, desc), c.loads) << log.Joined();
        EXPECT_EQ(d.boneCount, c.loads ? c.bones : 0u);
    }
}

TEST(MeshSkeletalData, LongSkinsCheckEveryInfluence) {
    // 37 vertices hold 148 bone slots: enough for the wide checks, with a bone past the
    // skeleton at the first and last slots and around every 16-slot step. It refuses the load
    // only where it carries weight.
    const std::size_t slots[] = {0, 1, 15, 16, 17, 63, 64, 127, 128, 131, 132, 143, 144, 146, 147};
    for (std::size_t at : slots) {
        for (float weight : {0.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << "slot " << at << " weight " << weight);
            MeshDesc desc = MakeMesh(0x30011, 1, 1, 1);
            // 37 vertices with four slots each give 148 slots.
            desc.lods = {MakeLod({37}, {20}, 1, true, 1, 1, true, 3)};
            LodDesc& lod = desc.lods[0];
            ASSERT_EQ(lod.boneIndices.size(), 148u);
            // Alternating bone 2 and 255 is valid for three bones, so only the slot set to 3, one
            // past the last bone, can refuse the load.
            for (std::size_t i = 0; i < lod.boneIndices.size(); ++i) lod.boneIndices[i] = i % 2 ? 255 : 2;
            lod.boneIndices[at] = 3;
            lod.weights[at] = weight;
            LogCapture log;
            MeshSkeletalData d;
            EXPECT_EQ(Load(d, desc), weight == 0.0f) << log.Joined();
        }
    }
}

TEST(MeshSkeletalData, SocketsLinkToTheLastMatchingBone) {
    MeshDesc desc = MakeMesh(0x30011, 1);
    // Two bones share the name "twin"; the socket must link to the later one, index 2.
    desc.skeleton.names = {"root", "twin", "twin"};
    desc.sockets[0].boneName = "twin";
    SocketDesc missing;
    missing.name = "lost";
    missing.boneName = "nowhere";
    desc.sockets.push_back(missing);
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, desc));
    EXPECT_EQ(d.LinkSocketsToBones(), 5);
    EXPECT_EQ(d.sockets[0]->boneIndex, 2);
    // A socket whose bone is not found gets an empty bone name, and the missing name is logged.
    EXPECT_STREQ(d.sockets[1]->boneName, "");
    EXPECT_TRUE(log.Contains("nowhere"));
}

TEST(MeshSkeletalData, OldSocketsTakeTheirBoneNameFromTheIndex) {
    MeshDesc desc = MakeMesh(0x20016, 1);
    // This version stores socket bones by index: index 2 gives "bone2", and index 9 lies past the
    // skeleton and gives an empty name.
    desc.sockets[0].boneIndex = 2;
    SocketDesc outside = desc.sockets[0];
    outside.boneIndex = 9;  // past the skeleton: no name
    desc.sockets.push_back(outside);
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, desc));
    EXPECT_EQ(d.LinkSocketsToBones(), 1);
    EXPECT_STREQ(d.sockets[0]->boneName, "bone2");
    EXPECT_STREQ(d.sockets[1]->boneName, "");
}

TEST(MeshSkeletalData, XmlSocketsLinkByNameWhateverTheirVersionWord) {
    // An old mesh (sockets by index) with an XML companion: XML sockets carry bone names,
    // with or without a "Version" attribute.
    for (const char* root : {"<Sockets>", "<Sockets Version=\"0\">", "<Sockets Version=\"3\">"}) {
        SCOPED_TRACE(root);
        // The second socket has no BoneName, so it links to nothing: empty name and index -1.
        const std::string xml = std::string(root) + R"(<S Name="grip" BoneName="bone2"/><S Name="none"/></Sockets>)";
        LogCapture log;
        MeshSkeletalData d;
        ASSERT_TRUE(Load(d, MakeMesh(0x20016, 1)));
        ASSERT_TRUE(d.ReadMox(xml.data(), xml.size(), "s.mox")) << log.Joined();
        EXPECT_EQ(d.LinkSocketsToBones(), 1);
        EXPECT_STREQ(d.sockets[0]->boneName, "bone2");
        EXPECT_EQ(d.sockets[0]->boneIndex, 2);
        EXPECT_STREQ(d.sockets[1]->boneName, "");
        EXPECT_EQ(d.sockets[1]->boneIndex, -1);
    }
}

TEST(MeshSkeletalData, EveryTruncatedPrefixIsRefusedCleanly) {
    const auto file = WriteMom(MakeMesh(0x30011, 1, 2, 1));
    LogCapture log;
    // Every prefix from 0 bytes to one byte short of the file must be refused and leave no bones
    // behind.
    for (std::size_t n = 0; n < file.size(); ++n) {
        std::vector<std::uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
        MeshSkeletalData d;
        ASSERT_FALSE(d.LoadFromMemory("p.mom", prefix.data(), prefix.size())) << n;
        EXPECT_EQ(d.boneCount, 0);
    }
}

}  // namespace

namespace {

TEST(MeshSkeletalData, WriteStatsReportsTheSkeletalFigures) {
    LogCapture log;
    MeshSkeletalData d;
    ASSERT_TRUE(Load(d, MakeMesh(0x30011, 1, 1, 2)));
    XmlNodePtr doc(log.bound.host.utils.CreateXmlDocument());
    XmlNodePtr root = doc.AddChild("Render");
    d.WriteStats(root.Get());
    XmlNodePtr node = root.FirstChild("MeshSkeletalData");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetIntAttribute(nullptr, "sk_mem_size", 0), 112);
    EXPECT_EQ(node->GetIntAttribute(nullptr, "mesh_lod_count", 0), 2);
    // One VertexInfo child per LOD, in order: child 1 reports lod 1.
    EXPECT_EQ(node.ChildAt("VertexInfo", 1)->GetIntAttribute(nullptr, "lod", 0), 1);
}

}  // namespace

namespace {

TEST(MeshSkeletalData, SingularBindPoseGetsAnIdentityInverseAndAWarning) {
    MeshDesc desc = MakeMesh(0x30011, 1);
    // An all-zero bind matrix cannot be inverted, so identity takes its place and a warning is
    // logged.
    desc.skeleton.bind[1] = Matrix16{};  // all zero: no inverse
    MeshSkeletalData d;
    LogCapture log;
    ASSERT_TRUE(Load(d, desc));
    EXPECT_TRUE(log.Contains("singular bind matrix")) << log.Joined();
    EXPECT_EQ(*d.GetInverseBindMatrix(1), MatrixIdentity());
}

TEST(MeshSkeletalData, WrittenAnimationBoundsAnswerLikeReadOnes) {
    // Bounds written through the set/count/frame operations answer exactly as the same
    // bounds read from a file do.
    MeshDesc desc = MakeMesh(0x30011, 1);
    desc.skeleton.hasAnimationBounds = true;
    desc.skeleton.sets = {{"walk.ani", 77, {{{{1, 0, 0, 1, 1, 1, 2}, {3, 0, 0, 1, 1, 1, 2}, {5, 0, 0, 2, 2, 2, 4}}}}}};
    MeshSkeletalData read;
    LogCapture log;
    ASSERT_TRUE(Load(read, desc));
    MeshSkeletalData written;
    ASSERT_TRUE(Load(written, MakeMesh(0x30011, 1)));
    // Set 0 is emptied first; SetAnimationSetCount(3) then grows the list, and a smaller count
    // leaves it at 3.
    written.ClearAnimationBounds(0);
    written.SetAnimationSetCount(3);
    EXPECT_EQ(written.animationSets.size(), 3u);
    written.SetAnimationSetCount(1);  // never shrinks
    EXPECT_EQ(written.animationSets.size(), 3u);
    // Set 2 gets one animation, so asking for three frames of animation 1 fails.
    written.SetAnimationCount(1, 2);
    ASSERT_TRUE(written.SetFrameCount(3, 0, 2));
    EXPECT_FALSE(written.SetFrameCount(3, 1, 2));
    for (std::uint32_t f = 0; f < 3; ++f)
        ASSERT_TRUE(written.SetFrameBound(f, 0, 2, read.animationSets[0].animations[0].bounds[f]));
    // Frame index 3 lies past the three frames and is refused.
    EXPECT_FALSE(written.SetFrameBound(3, 0, 2, Bounds{}));
    written.FinishFrameBounds(0, 2);
    written.SetContentHash(2, 77);
    // f = 3 is past the last frame; both objects must answer the same repeated bound there.
    for (std::uint32_t f = 0; f < 4; ++f) {
        const Bounds& a = read.GetAnimationBounds(f, 0, 0);
        const Bounds& b = written.GetAnimationBounds(f, 0, 2);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << f;
    }
    EXPECT_EQ(written.GetContentHash(2), 77u);
    EXPECT_EQ(written.skeletalMemorySize, 3u * 56u);

    MeshSkeletalData copy;
    ASSERT_TRUE(Load(copy, MakeMesh(0x30011, 1)));
    // The copy takes over the written object's bounds, memory size and content hashes.
    copy.CopyAnimationBounds(written);
    EXPECT_EQ(copy.skeletalMemorySize, written.skeletalMemorySize);
    EXPECT_EQ(copy.GetContentHash(2), 77u);
    // Set 2 held every stored bound, so clearing it brings the memory size back to zero.
    copy.ClearAnimationBounds(2);
    EXPECT_TRUE(copy.animationSets[2].animations.empty());
    EXPECT_EQ(copy.skeletalMemorySize, 0u);
    // A cleared set answers the mesh bounds.
    EXPECT_EQ(&copy.GetAnimationBounds(0, 0, 2), &copy.bounds);
}

TEST(MeshSkeletalData, EnsureBindPoseTakesIdentitiesOrTheGivenTable) {
    MeshSkeletalData d;
    LogCapture log;
    // This version has no bind poses, so no bind matrix is present until EnsureBindPose is called.
    ASSERT_TRUE(Load(d, MakeMesh(0x20000, 1)));  // before bind poses
    EXPECT_EQ(d.GetBindMatrix(0), nullptr);
    d.EnsureBindPose(nullptr);
    for (std::uint32_t b = 0; b < d.boneCount; ++b) {
        EXPECT_EQ(*d.GetBindMatrix(b), MatrixIdentity());
        EXPECT_EQ(*d.GetInverseBindMatrix(b), MatrixIdentity());
    }
    // The given table holds 2 × boneCount matrices, each translated in x by its own index.
    std::vector<Matrix> given(std::size_t(d.boneCount) * 2);
    for (std::size_t i = 0; i < given.size(); ++i) {
        MatrixIdentity(given[i]);
        given[i].m[12] = float(i);
    }
    d.EnsureBindPose(given.data());
    // The table lists bind matrices first and inverses after them. With three bones, the inverse
    // of bone 2 is entry 5, so its m[12] is 5.
    EXPECT_EQ(d.GetInverseBindMatrix(2)->m[12], float(d.boneCount + 2));
}

}  // namespace
