/*
 * Tests TrackSampled, which plays keyed channels from track files loaded through TrackDataMgr, or
 * set up from templates and XML. Load writes a file described by a TrackFileDesc into the
 * fixture's files and loads it. The head track owns the data, and each further channel becomes a
 * sibling next that follows the head's clock, speed, direction, loop and range. MakeTrackFile
 * gives keys 100 ms apart, as the sampling tests show: time 50 lies midway between the first two
 * keys. Interpolation, per-pass accumulation, channel XML and data reference counts are also
 * covered.
 */
#include "world/core/track/TrackSampled.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "tests/world/core/track/TrackTestSupport.h"
#include "world/core/track/TrackData.h"
#include "world/core/track/TrackTemplates.h"
#include "world/core/track/TransformKey.h"

namespace {

using namespace quor;
using namespace quor::test;
using namespace quor::world;

class TrackSampledTest : public TrackTest {
protected:
    std::unique_ptr<TrackSampled> Load(const std::string& name, const TrackFileDesc& desc) {
        // The file is added under its name before loading. EXPECT_TRUE reports a failed load, but
        // the track is still returned.
        AddFile(name, WriteTrackFile(desc));
        auto t = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
        EXPECT_TRUE(t->LoadFile(name.c_str()));
        return t;
    }
    // Walks only sibling links, so ordinary next tracks linked behind the siblings are not
    // counted.
    static std::vector<TrackBase*> Chain(TrackBase* head) {
        std::vector<TrackBase*> out;
        for (TrackBase* t = head; t; t = t->NextIsSibling() ? t->Next() : nullptr) out.push_back(t);
        return out;
    }
};

TEST_F(TrackSampledTest, ThreeChannelsFollowTheFirstClock) {
    // Five keys 100 ms apart give a 400 ms length. Channels 1 and 2 hang behind the head as
    // siblings that share its data without owning it.
    auto t = Load("three.trk", MakeTrackFile(5, 3));
    const std::vector<TrackBase*> chain = Chain(t.get());
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_TRUE(t->OwnsData());
    for (std::size_t i = 1; i < chain.size(); ++i) {
        auto* s = static_cast<TrackSampled*>(chain[i]);
        EXPECT_EQ(s->Channel(), i);
        EXPECT_FALSE(s->OwnsData());
        EXPECT_TRUE(s->InUse());
    }
    EXPECT_EQ(t->GetLength(), 400.0f);
    ASSERT_TRUE(t->Start());
    for (TrackBase* s : chain) EXPECT_TRUE(s->IsActive());
    // Speed 2 doubles the 10 ms frame step, so one Advance moves every sibling from 150 to 170
    // together.
    t->SetSpeed(2.0f);
    for (TrackBase* s : chain) EXPECT_EQ(s->GetSpeed(), 2.0f);
    t->SetTime(150.0f);
    for (TrackBase* s : chain) EXPECT_EQ(s->GetTime(), 150.0f);
    t->Advance();
    for (TrackBase* s : chain) EXPECT_EQ(s->GetTime(), 170.0f);
    t->Stop();
    for (TrackBase* s : chain) EXPECT_FALSE(s->IsActive());
    EXPECT_STREQ(t->GetSourceName(), "three.trk");
}

TEST_F(TrackSampledTest, SamplesBetweenKeysAndStaysOnTheLast) {
    TrackFileDesc desc = MakeTrackFile(3, 1);
    // p holds the three keys' positions, three floats per key.
    desc.body.flags[0] = 0;  // no loop
    auto t = Load("one.trk", desc);
    const std::vector<float>& p = desc.body.channels[0].positions;
    // Time 50 is midway between the keys at 0 and 100, so the position is the mean of keys 0 and
    // 1. Time 200 is the last key, p[6..8].
    t->SetTime(50.0f);
    EXPECT_NEAR(t->Position().x, (p[0] + p[3]) / 2, 1e-4f);
    EXPECT_NEAR(t->Position().y, (p[1] + p[4]) / 2, 1e-4f);
    t->SetTime(200.0f);
    EXPECT_NEAR(t->Position().x, p[6], 1e-5f);
    t->Start();
    // 30 frames of 10 ms reach 300 ms, past the 200 ms end. Without loop the track finishes and
    // holds the last key.
    for (int f = 0; f < 30; ++f) t->Advance();  // runs past the end and stops there
    EXPECT_TRUE(t->IsFinished());
    EXPECT_NEAR(t->Position().x, p[6], 1e-5f);
    EXPECT_NEAR(t->Position().z, p[8], 1e-5f);
}

TEST_F(TrackSampledTest, GoAndReturnPlaysBackward) {
    TrackFileDesc desc = MakeTrackFile(3, 1);
    // Setting flags[1] makes the track go and return, doubling 200 ms to 400, so time t and 400 -
    // t read the same position.
    desc.body.flags[1] = 1;
    auto t = Load("gar.trk", desc);
    EXPECT_EQ(t->GetLength(), 400.0f);
    for (float time : {30.0f, 120.0f, 190.0f}) {
        t->SetTime(time);
        const Vec3 forward = t->Position();
        t->SetTime(400.0f - time);
        EXPECT_NEAR(t->Position().x, forward.x, 1e-4f) << time;
        EXPECT_NEAR(t->Position().y, forward.y, 1e-4f) << time;
    }
}

TEST_F(TrackSampledTest, EulerKeysInterpolateTheAngles) {
    TrackFileDesc desc = MakeTrackFile(2, 0);
    TrackChannelDesc c = MakeTrackChannel(2, false, true, false, 4, 0);
    // Two Euler keys. At 25 ms, a quarter of the way, the angles are 0.2 + 0.1 = 0.3, -0.4 + 0.2 =
    // -0.2 and 1.0 + 0.25 = 1.25, built with the same order value 4 as the channel.
    c.rotations = {0.2f, -0.4f, 1.0f, 0.6f, 0.4f, 2.0f};
    desc.body.channels.push_back(c);
    auto t = Load("euler.trk", desc);
    t->SetTime(25.0f);
    Matrix want;
    EulerToMatrix(0.3f, -0.2f, 1.25f, want, 4);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t->Rotation().m[i], want.m[i], 1e-4f);
}

TEST_F(TrackSampledTest, QuaternionKeysTakeTheShorterArc) {
    TrackFileDesc desc = MakeTrackFile(2, 0);
    TrackChannelDesc c = MakeTrackChannel(2, false, true, false, 0, 0);
    // 0 and 90 degrees about y, the second written negated (the same rotation, far side).
    const float h = std::sqrt(0.5f);
    c.rotations = {0, 0, 0, 1, 0, -h, 0, -h};
    desc.body.channels.push_back(c);
    auto t = Load("quat.trk", desc);
    // Halfway between 0 and 90 degrees is 45 about y. The blend reaches this only if it flips the
    // negated key's sign first.
    t->SetTime(50.0f);
    Matrix want;
    MatrixRotationAxis(want, Vec3{0, 1, 0}, 3.14159265f / 4);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t->Rotation().m[i], want.m[i], 1e-4f);
}

TEST_F(TrackSampledTest, EqualKeysGiveThatPosition) {
    TrackFileDesc desc = MakeTrackFile(2, 0);
    TrackChannelDesc c = MakeTrackChannel(2, true, false, false, 0, 0);
    // The keys lie 1e-5 apart in x, yet halfway still reads exactly (1,2,3). Near-equal keys
    // therefore give the first key rather than a blended midpoint.
    c.positions = {1, 2, 3, 1.00001f, 2, 3};
    desc.body.channels.push_back(c);
    auto t = Load("same.trk", desc);
    t->SetTime(50.0f);
    EXPECT_EQ(t->Position(), (Vec3{1, 2, 3}));
}

TEST_F(TrackSampledTest, InitFromWithoutScales) {
    const float times[] = {0, 100, 300};
    const float positions[] = {0, 0, 0, 3, 0, 0, 3, 6, 0};
    TrackSampledTemplate tt;
    tt.loop = 1;
    // The template points at local arrays. Keys at 0, 100 and 300 ms make the length the last
    // key's time, 300.
    tt.keyTimes = times;
    tt.positions = positions;
    tt.keyCount = 3;
    tt.hasPositionKeys = 1;
    tt.hasScaleKeys = 1;  // no array: cleared
    auto t = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    ASSERT_TRUE(t->InitFrom(&tt));
    ASSERT_NE(t->Data(), nullptr);
    // With scale keys cleared, every sampled scale reads the unit (1,1,1).
    EXPECT_EQ(t->Data()->channels[0].hasScaleKeys, 0);
    EXPECT_EQ(t->GetLength(), 300.0f);
    for (float time = 0; time <= 300; time += 37) {
        t->SetTime(time);
        EXPECT_EQ(t->Scale(), (Vec3{1, 1, 1})) << time;
    }
    // 200 ms is halfway between the keys at 100, (3,0,0), and 300, (3,6,0), so y = 3.
    t->SetTime(200.0f);
    EXPECT_NEAR(t->Position().y, 3.0f, 1e-5f);
    // A template with no keys is refused.
    TrackSampledTemplate empty;
    auto u = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    EXPECT_FALSE(u->InitFrom(&empty));
}

TEST_F(TrackSampledTest, RandomKeysAgainstPlainInterpolation) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int round = 0; round < 10; ++round) {
        // Key counts grow 2, 9, … 65 over the ten rounds. Gaps of 5 to 55 ms keep the times
        // strictly rising.
        const std::uint16_t n = static_cast<std::uint16_t>(2 + round * 7);
        TrackFileDesc desc = MakeTrackFile(n, 0);
        float time = 0.0f;
        for (std::uint16_t k = 0; k < n; ++k) {
            desc.body.times[k] = time;
            time += 5.0f + 50.0f * u(rng);
        }
        TrackChannelDesc c = MakeTrackChannel(n, true, false, false, 0, 0);
        for (float& v : c.positions) v = 20.0f * u(rng) - 10.0f;
        desc.body.channels.push_back(c);
        auto t = Load("random.trk", desc);
        const std::vector<float>& times = desc.body.times;
        for (int q = 0; q < 50; ++q) {
            const float at = times.back() * u(rng);
            // The oracle: binary search and lerp.
            const auto hi = std::upper_bound(times.begin(), times.end(), at);
            const std::size_t i = static_cast<std::size_t>(hi - times.begin()) - 1;
            // upper_bound finds the first key after at, so i is the key at or before it. If at
            // sits on the last key, f is 0 and j is clamped to i, so the oracle still holds.
            const float f = i + 1 < times.size() ? (at - times[i]) / (times[i + 1] - times[i]) : 0.0f;
            const std::size_t j = std::min(i + 1, times.size() - 1);
            t->SetTime(at);
            for (int a = 0; a < 3; ++a) {
                const float want = c.positions[i * 3 + a] + (c.positions[j * 3 + a] - c.positions[i * 3 + a]) * f;
                EXPECT_NEAR(t->Position()[a], want, 1e-3f) << "round " << round << " at " << at;
            }
        }
        // The same file name is reused every round, so the manager is cleared and the track
        // dropped before the next round loads new keys.
        TrackDataMgr::GetInstance().Clear();
        t.reset();
    }
}

TEST_F(TrackSampledTest, AttachRefusesChannelsItDoesNotHave) {
    AddFile("two.trk", WriteTrackFile(MakeTrackFile(3, 2)));
    TrackData* data = TrackDataMgr::GetInstance().Load("two.trk");
    ASSERT_NE(data, nullptr);
    auto t = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    // With two channels, index 2 is out of range and null data is refused. Attaching channel 1
    // succeeds, leaves no sibling after it, and does not own the data.
    EXPECT_FALSE(t->AttachData(data, 2));
    EXPECT_FALSE(t->AttachData(nullptr, 0));
    EXPECT_TRUE(t->AttachData(data, 1));
    EXPECT_EQ(t->Next(), nullptr);  // channel 1 is the last
    EXPECT_FALSE(t->OwnsData());
    EXPECT_FALSE(t->TestFlag800());
    // TestFlag800 reads the shared data's channelFlags as they stand, so setting 0x800 afterwards
    // shows through.
    data->channelFlags = 0x800;
    EXPECT_TRUE(t->TestFlag800());
    // Keys sit at 0, 100 and 200 ms, so 150 falls in key 1's span.
    EXPECT_EQ(t->FindKey(150.0f), 1);
    t.reset();
    // With the track gone, only the manager's load reference remains, and it is released next.
    EXPECT_EQ(data->RefCount(), 1);
    TrackDataMgr::GetInstance().Release(data);
    // Data without channels cannot be played.
    TrackFileDesc none = MakeTrackFile(3, 0);
    AddFile("none.trk", WriteTrackFile(none));
    auto u = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    // A file with keys but no channels fails to load and leaves nothing in the manager.
    EXPECT_FALSE(u->LoadFile("none.trk"));
    EXPECT_EQ(TrackDataMgr::GetInstance().Count(), 0u);
}

TEST_F(TrackSampledTest, LoadXmlPlaysChannelZeroOnItsBase) {
    AddFile("x.trk", WriteTrackFile(MakeTrackFile(3, 2)));
    auto t = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    // trkTranslation lands in row 3 of the base matrix and trkScale on its diagonal. Only channel
    // 0 is played, so no sibling follows even though the file has two channels.
    XmlNodePtr node = ParseElement(R"(<T TrackSampledName="x.trk" trkTranslation="0,0,5" trkScale="2,2,2"/>)");
    ASSERT_TRUE(t->LoadXml(node.Get()));
    EXPECT_EQ(t->Next(), nullptr);
    EXPECT_EQ((*t->GetBaseMatrix())(3, 2), 5.0f);
    EXPECT_EQ((*t->GetBaseMatrix())(0, 0), 2.0f);
    auto e = std::unique_ptr<TrackSampled>(NewObject<TrackSampled>());
    XmlNodePtr bad = ParseElement(R"(<T/>)");
    // Without TrackSampledName the load fails and logs the message checked below.
    EXPECT_FALSE(e->LoadXml(bad.Get()));
    EXPECT_TRUE(log.Contains("TrackSampled created failed, TrackSampledName, key element created from xmlDoc, is empty"));
}

// An effect's sampled track, read from its element, plays the file's keys on the element's
// base and takes loop, go-and-return, face flags and length from the file, but no per-pass
// accumulation: every pass starts where the first did.
TEST_F(TrackSampledTest, LoadXmlTakesNoPassAccumulationFromTheFile) {
    TrackFileDesc desc = MakeTrackFile(2, 0);
    TrackChannelDesc c = MakeTrackChannel(2, true, false, false, 0, 0);
    c.positions = {0, 0, 0, 10, 0, 0};
    desc.body.channels.push_back(c);
    desc.body.channelFlags = 0x1000;
    desc.body.times = {0.0f, 1000.0f};
    AddFile("slide.trk", WriteTrackFile(desc));
    // Created through the registry as a kTrackSampled kind and loaded from an element. Its channel
    // flags read 0 even though the file sets 0x1000.
    ITrack* track = TrackRegistry::GetInstance().AddTrack(nullptr, kTrackSampled);
    ASSERT_NE(track, nullptr);
    XmlNodePtr node = ParseElement(R"(<TrackSampled TrackSampledName="slide.trk"/>)");
    ASSERT_TRUE(track->LoadXml(node.Get()));
    EXPECT_EQ(track->GetChannelFlags(), 0u);
    EXPECT_TRUE(track->IsLoop());
    EXPECT_EQ(track->GetLength(), 1000.0f);
    ASSERT_TRUE(track->Start());
    auto* sampled = static_cast<TrackSampled*>(track);
    // 150 frames are 1.5 passes of 1000 ms. Without accumulation the second pass restarts at 0,
    // and halfway through it reads x = 5.
    for (int f = 0; f < 150; ++f) sampled->Advance();  // one and a half passes
    Vec3 position;
    track->GetLocalTransform(&position, nullptr, nullptr);
    EXPECT_NEAR(position.x, 5.0f, 1e-3f) << "the second pass starts where the first did";

    // The same file loaded whole keeps its channel flags, and its passes add up.
    ITrack* file = TrackRegistry::GetInstance().LoadTrackFile("slide.trk");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetChannelFlags(), 0x1000u);
    ASSERT_TRUE(file->Start());
    for (int f = 0; f < 150; ++f) static_cast<TrackSampled*>(file)->Advance();
    file->GetLocalTransform(&position, nullptr, nullptr);
    // Loaded whole, flags 0x1000 add the first pass's 10 to the half pass's 5, giving 15.
    EXPECT_NEAR(position.x, 15.0f, 1e-3f);
}

TEST_F(TrackSampledTest, SixtyFiveThousandChannelsPlayAndDie) {
    TrackFileDesc desc = MakeTrackFile(2, 0);
    // 65535 channels with no keys of any kind. The head and its 65534 siblings all start and
    // advance, and dropping the head frees every sibling and the shared data, leaving the manager
    // empty.
    desc.body.channels.assign(65535, MakeTrackChannel(2, false, false, false, 0, 0));
    desc.body.channelFlags = 0x1000;
    auto t = Load("many.trk", desc);
    EXPECT_EQ(Chain(t.get()).size(), 65535u);
    ASSERT_TRUE(t->Start());
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(t->Advance());
    t.reset();
    EXPECT_EQ(TrackDataMgr::GetInstance().Count(), 0u);
}



TEST_F(TrackSampledTest, ChannelFromXmlAndSetKey) {
    TrackChannel c;
    // keyCount is set before LoadXml, and the two K elements give two position keys.
    c.keyCount = 2;
    XmlNodePtr node = ParseElement(R"(<C HasPositionKeys="1" HasRotationKeys="0" EulerFlags="2" Euler="0.1,0.2,0.3" Scale="2,3,4">
        <K Position="1,2,3"/><K Position="4,5,6"/></C>)");
    ASSERT_TRUE(c.LoadXml(node.Get()));
    // Without rotation keys, the single Euler attribute becomes the one rotation entry and
    // EulerFlags 2 becomes the Euler order. Scale likewise gives one scale entry.
    EXPECT_EQ(c.eulerRotation, 2);
    EXPECT_EQ(c.positions, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(c.rotations, (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(c.scales, (std::vector<float>{2, 3, 4}));
    TransformKey key;
    // Fraction 0.5 from key 0 gives the midpoint of (1,2,3) and (4,5,6), which is (2.5,3.5,4.5).
    // The key also carries the Euler order 2.
    c.Sample(0, 0.5f, key);
    EXPECT_EQ(key.position, (Vec3{2.5f, 3.5f, 4.5f}));
    EXPECT_EQ(key.eulerOrder, 2u);
    const Vec3 p{9, 9, 9};
    // Only key 1 is written. Index 2 lies past keyCount 2 and changes nothing.
    c.SetKey(1, &p, nullptr, nullptr);
    c.SetKey(2, &p, nullptr, nullptr);  // beyond the keys: nothing
    EXPECT_EQ(c.positions, (std::vector<float>{1, 2, 3, 9, 9, 9}));
    // Sampling past the last key stays on it.
    c.Sample(1, 0.7f, key);
    EXPECT_EQ(key.position, (Vec3{9, 9, 9}));
    c.Sample(7, 0.7f, key);
    EXPECT_EQ(key.position, (Vec3{9, 9, 9}));
    TrackChannel bad;
    // EulerFlags 7 is refused.
    XmlNodePtr badNode = ParseElement(R"(<C EulerFlags="7"/>)");
    EXPECT_FALSE(bad.LoadXml(badNode.Get()));
    TrackChannel plain;
    // An empty element defaults to the identity quaternion (0,0,0,1) and unit scale.
    XmlNodePtr plainNode = ParseElement(R"(<C/>)");
    ASSERT_TRUE(plain.LoadXml(plainNode.Get()));
    EXPECT_EQ(plain.rotations, (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(plain.scales, (std::vector<float>{1, 1, 1}));
}

TEST_F(TrackSampledTest, ReverseReachesEverySibling) {
    auto t = Load("rev.trk", MakeTrackFile(4, 3));
    // Reverse, loop and range set on the head reach every sibling in the chain.
    t->SetReverse(true);
    for (TrackBase* s : Chain(t.get())) EXPECT_TRUE(s->IsReverse());
    t->SetLoop(false);
    for (TrackBase* s : Chain(t.get())) EXPECT_FALSE(s->IsLoop());
    t->SetRange(100.0f, 250.0f);
    for (TrackBase* s : Chain(t.get())) {
        float a, b;
        s->GetRange(a, b);
        EXPECT_EQ(a, 100.0f);
        EXPECT_EQ(b, 250.0f);
    }
}

TEST_F(TrackSampledTest, OrdinaryNextsHangBehindTheSiblings) {
    auto t = Load("next.trk", MakeTrackFile(4, 3));
    auto other = Load("other.trk", MakeTrackFile(4, 1));
    // GetNext does not return siblings, so a shallow link attaches other after them. The sibling
    // chain stays at three, and other is both the direct and the deep next.
    EXPECT_EQ(t->GetNext(false), nullptr);  // siblings are not handed out
    ASSERT_TRUE(t->LinkNext(other.get(), false));
    EXPECT_EQ(Chain(t.get()).size(), 3u);
    EXPECT_EQ(t->GetNext(false), other.get());
    EXPECT_EQ(t->GetNext(true), other.get());
    EXPECT_EQ(t->UnlinkNext(true), other.get());
    EXPECT_FALSE(other->InUse());
    ASSERT_TRUE(t->LinkNext(other.get(), false));
    // Resetting the head destroys the siblings it made but only releases the linked track, which
    // survives and is no longer in use.
    t.reset();  // the siblings die, the ordinary next is only let go
    EXPECT_FALSE(other->InUse());
}

TEST_F(TrackSampledTest, YawAccumulatesPerPass) {
    // One channel turning 90 degrees about y per pass; flags 0x0002 keep only that angle.
    TrackFileDesc desc = MakeTrackFile(2, 0);
    TrackChannelDesc c = MakeTrackChannel(2, false, true, false, 0, 0);
    const float h = std::sqrt(0.5f);
    c.rotations = {0, 0, 0, 1, 0, h, 0, h};
    desc.body.channels.push_back(c);
    desc.body.channelFlags = 0x0002;
    desc.body.times = {0.0f, 1000.0f};
    auto t = Load("yaw.trk", desc);
    ASSERT_TRUE(t->Start());
    for (int f = 0; f < 250; ++f) t->Advance();  // two and a half passes
    Matrix want;
    // Two full passes add 2 × 90 degrees and the half pass adds 45 more: 225 degrees, or 1.25π,
    // about y.
    MatrixRotationAxis(want, Vec3{0, 1, 0}, 3.14159265f * (2.0f * 0.5f + 0.25f));
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t->Rotation().m[i], want.m[i], 1e-3f) << i;
}

}  // namespace
