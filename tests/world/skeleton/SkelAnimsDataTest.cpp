/*
 * Tests how SkelAnimsData loads skeletal animation images and the companion group and sequence
 * files that sit beside them. The support helpers MakeSkelAnimFile and WriteSkelAnimFile build
 * byte images for a given version, and the SkelAnimsDataFile fixture loads those images from
 * memory. The tests then check the results through the public accessors: layout changes across
 * versions, when pivot tracks appear, which inputs are refused and with what log message,
 * truncated images, event and morph-marker rules, and answers for out-of-range queries. The
 * SkelCompanion tests write an .ags XML file with AddFile, load the .san from disk, and check
 * groups, sequences, their defaults and the warnings logged for unknown names. A failed load is
 * expected to leave no animations and no bind matrices behind.
 */
#include "world/skeleton/SkelAnimsData.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "platform/host/XmlNode.h"
#include "tests/world/skeleton/SkelTestSupport.h"
#include "world/core/NameHash64.h"
#include "world/core/math/Quaternion.h"
#include "world/core/track/TransformKey.h"

namespace {

using namespace quor;
using namespace quor::test;

// Fixture that loads in-memory images into one SkelAnimsData, so a test can inspect the loaded
// object afterwards along with the log collected by SkelTest.
class SkelAnimsDataFile : public SkelTest {
protected:
    // Loads bytes straight from the image; the result is kept for inspection.
    bool LoadBytes(const std::vector<std::uint8_t>& bytes, const char* pivot = nullptr) {
        // The file name "case.san" is the one the expected log messages quote; the pivot argument
        // is the name of the caller's pivot bone, and null means no pivot is given.
        return data.LoadImage(bytes.data(), bytes.size(), "case.san", pivot);
    }
    SkelAnimsData data;
};

// Hashing a name's raw bytes with ComputeContentHash must match NameHash64 of the same text, for
// names of several lengths including the empty one.
TEST(SkelContentHash, NameBytesHashLikeTheName) {
    const char* names[] = {"", "a", "ab", "abc", "abcd", "abcde", "Bip01 Spine1", "0123456789abcdef"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SkelAnimsData::ComputeContentHash(reinterpret_cast<const std::uint8_t*>(n), std::strlen(n)),
                  NameHash64(n));
    }
    // These fixed values pin the byte hash, so any change to the algorithm fails the test; the
    // "abcd" check compares only the low 32 bits.
    EXPECT_EQ(NameHash64Bytes("", 0), 0x765DBB92514FF88Full);
    EXPECT_EQ(NameHash64Bytes("abc", 3), 0x566BF89310E668B5ull);
    EXPECT_EQ(NameHash64Bytes("abcd", 4) & 0xFFFFFFFFu, 0xBFDBDC66u);
    EXPECT_EQ(NameHash64Bytes("abcde", 5), 0x14ED166194BDF716ull);
    // Zero bytes are content, not a terminator.
    const std::uint8_t zeros[6] = {0x61, 0, 0, 0, 0x62, 0};
    // Six bytes and one byte of the same buffer must hash differently, which shows that the
    // length, not a zero byte, ends the input.
    EXPECT_NE(NameHash64Bytes(zeros, 6), NameHash64Bytes(zeros, 1));
}

struct RoundTripCase {
    std::uint32_t version;
};

// Compares a loaded channel with the descriptor it was written from. v2 marks a major-2 file and
// v2Scale says whether the record stored scales; without stored scales the loader must give three
// scale values with hasScaleKeys 0, and the first and last are checked to be 1.
void ExpectChannel(const TrackChannel& c, const TrackChannelDesc& d, bool v2, bool v2Scale) {
    ASSERT_EQ(c.positions.size(), d.positions.size());
    for (std::size_t i = 0; i < d.positions.size(); ++i) EXPECT_FLOAT_EQ(c.positions[i], d.positions[i]);
    ASSERT_EQ(c.rotations.size(), d.rotations.size());
    for (std::size_t i = 0; i < d.rotations.size(); ++i) EXPECT_FLOAT_EQ(c.rotations[i], d.rotations[i]);
    if (v2 && !v2Scale) {
        ASSERT_EQ(c.scales.size(), 3u);
        EXPECT_EQ(c.hasScaleKeys, 0);
        EXPECT_FLOAT_EQ(c.scales[0], 1.0f);
        EXPECT_FLOAT_EQ(c.scales[2], 1.0f);
    } else {
        ASSERT_EQ(c.scales.size(), d.scales.size());
        for (std::size_t i = 0; i < d.scales.size(); ++i) EXPECT_FLOAT_EQ(c.scales[i], d.scales[i]);
    }
}

// Writes and reloads one file for each listed version step, checking every field whose layout or
// meaning changes between versions.
TEST_F(SkelAnimsDataFile, RoundTripEveryVersionStep) {
    const std::uint32_t versions[] = {0x20000, 0x20001, 0x20002, 0x30000, 0x30001, 0x30002, 0x30003,
                                      0x30004, 0x40000, 0x40001, 0x40002, 0x40003};
    for (std::uint32_t v : versions) {
        SCOPED_TRACE(testing::Message() << std::hex << v);
        // The major version is the high 16 bits, so 0x30004 gives 0x30000 and 0x40003 gives
        // 0x40000.
        const std::uint32_t major = v & 0xFFFF0000u;
        // The file has 3 bones and 2 records, as the bone count and animation count checks below
        // confirm.
        SkelAnimFileDesc desc = MakeSkelAnimFile(v, 3, 2);
        // The reserved bytes are filled with a non-zero pattern, so the loaded values must not
        // depend on their content.
        for (auto& r : desc.records) r.reserved.fill(0xAB);
        // Record 0 moves the object through bone 1; record 1 drives only positions and rotations.
        SkelAnimRecordDesc& r0 = desc.records[0];
        // 0x2 | 0x4 is 0x6, and 0x6 & 0xB002 is 0x2. Versions that derive the pivot track report
        // 0x2, while versions that store the track keep 0x6.
        r0.pivotFlags = 0x2 | 0x4;  // only bits of 0xB002 count
        r0.pivotBone = 1;
        r0.pivotBoneName = "Bone1";
        // From 0x40001 the record carries its own stored pivot track, with four times and one
        // channel.
        if (v >= 0x40001) {
            r0.hasPivotTrack = true;
            r0.pivotTrack.name = "stored";
            r0.pivotTrack.times = {0, 100, 200, 300};
            r0.pivotTrack.channels.push_back(MakeTrackChannel(4, true, false, false, 0, 3));
        }
        r0.events = {{1, "hit"}, {3, "End"}};
        desc.records[1].partMask = 5;
        desc.records[1].loop = 0;
        // Both conditions hold only at 0x20000, so only the oldest version writes record 0 without
        // scales.
        if (major == 0x20000 && v == 0x20000) desc.records[0].v2Scale = 0;
        const std::vector<std::uint8_t> bytes = WriteSkelAnimFile(desc);
        ASSERT_TRUE(LoadBytes(bytes, "Bone1")) << log.Joined();
        ASSERT_EQ(data.GetAnimationCount(), 2);
        EXPECT_EQ(data.version, v);
        // contentHash keeps the low 32 bits of the 64-bit byte hash of the whole image.
        EXPECT_EQ(data.contentHash, std::uint32_t(NameHash64Bytes(bytes.data(), bytes.size())));
        // Every byte of an unpadded file belongs to the header or a record block.
        EXPECT_EQ(std::size_t(data.MemSize()), bytes.size());
        for (std::uint16_t a = 0; a < 2; ++a) {
            // A const reference makes the loop use the const overloads of the accessors.
            const SkelAnimsData& d = data;
            EXPECT_STREQ(d.GetAnimation(a)->name, desc.records[a].name.c_str());
            EXPECT_EQ(d.FindAnimation(desc.records[a].name.c_str()), a);
            ASSERT_EQ(d.GetKeyCount(a), 4);
            // Each record has keys at 0, 100, 200 and 300, which is why the length is 300.
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(d.GetAnimation(a)->keyTimes.Times()[k], 100.0f * float(k));
            EXPECT_DOUBLE_EQ(d.GetLength(a), 300.0);
            ASSERT_EQ(d.GetBoneCount(a), 3);
            EXPECT_STREQ(d.GetBoneName(a, 2), "Bone2");
            for (std::uint16_t b = 0; b < 3; ++b) {
                SCOPED_TRACE(b);
                // The scale flag passed is false at 0x20000, so record 0 there must come back with
                // the default unit scales.
                ExpectChannel(*d.GetChannel(a, b), desc.records[a].channels[b], major == 0x20000,
                              v >= 0x20001 && desc.records[a].v2Scale);
            }
        }
        const bool v2 = major == 0x20000;
        // Record 1 is written with loop 0. Major 2 has no loop byte and reports 1; later majors
        // read the stored 0.
        EXPECT_EQ(data.IsLooping(1), v2 ? 1 : 0);  // major 2 has no loop byte
        // The part mask is stored from 0x40003, so those versions report the written 5 and older
        // ones report 7.
        EXPECT_EQ(data.GetPartMask(1), v >= 0x40003 ? 5 : 7);
        // Events: major 2 keeps the last key's name; later majors end on "end".
        EXPECT_STREQ(data.GetEvent(0, 1), "hit");
        // The event on the last key (key 3) was written as "End"; only major 2 keeps that
        // spelling.
        EXPECT_STREQ(data.GetEvent(0, 3), v2 ? "End" : "end");
        EXPECT_EQ(data.GetEvent(0, 0), nullptr);
        EXPECT_EQ(data.GetEvent(1, 1), nullptr);
        // Bind matrices: stored, then the inverses, turned half a turn about y in the oldest.
        if (v < 0x30004) {
            ASSERT_NE(data.GetBindMatrices(), nullptr);
            ASSERT_EQ(data.GetBindMatrixCount(), 3);
            for (int b = 0; b < 3; ++b) {
                for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(data.GetBindMatrices()[b].m[i], desc.bind[b][i]);
                Matrix turned;
                std::memcpy(turned.m, desc.bind[b].data(), 64);
                if (v < 0x20002) {
                    Matrix half;
                    // 3.1415927 radians is the half turn about y that the versions before 0x20002
                    // apply before inverting.
                    MatrixRotationY(half, 3.1415927f);
                    MatrixMultiplyPlain(turned, half, turned);
                }
                Matrix product;
                MatrixMultiplyPlain(turned, data.GetInverseBindMatrices()[b], product);
                for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
            }
            if (v < 0x20002) {
                EXPECT_NEAR(data.GetInverseBindMatrices()[1].m[0], -1.0f, 1e-5f);
            }
        } else {
            EXPECT_EQ(data.GetBindMatrices(), nullptr);
        }
        // Transitions: 6 bytes before 0x40002 (enabled from the type), 7 after.
        std::uint16_t type = 0;
        float time = 0;
        std::uint8_t enabled = 9;
        // Transitions appear at 0x30003. From 0x40002 the stored byte is 1; before that, enabled
        // comes from the type, and here types 1 and 0 both give 0.
        if (v >= 0x30003) {
            ASSERT_TRUE(data.GetTransition(0, 1, &type, &time, &enabled));
            EXPECT_EQ(type, 1);
            EXPECT_FLOAT_EQ(time, 50.0f);
            EXPECT_EQ(enabled, v >= 0x40002 ? 1 : 0);
            ASSERT_TRUE(data.GetTransition(1, 0, &type, &time, &enabled));
            EXPECT_EQ(type, 0);
            EXPECT_EQ(enabled, v >= 0x40002 ? 1 : 0);
        } else {
            // Versions without transitions answer false rather than filling the outputs.
            EXPECT_FALSE(data.GetTransition(0, 1, &type, &time, &enabled));
        }
        // Pivot tracks: stored from 0x40001, derived from the pivot bone before.
        const TrackData* track = data.GetPivotTrack(0);
        EXPECT_STREQ(data.GetPivotBoneName(0), "Bone1");
        EXPECT_EQ(data.GetAnimation(0)->pivotBone, 1);
        // After the major-2 checks the object is cleared before continuing, so the next version
        // starts empty.
        if (v2) {
            // Major-2 records carry no pivot flags, so nothing moves the object.
            EXPECT_EQ(track, nullptr);
            EXPECT_FALSE(data.hasPivotTracks);
            data.ClearAnimations();
            continue;
        }
        ASSERT_NE(track, nullptr);
        EXPECT_TRUE(data.hasPivotTracks);
        EXPECT_EQ(data.GetPivotTrack(1), nullptr);
        if (v >= 0x40001) {
            EXPECT_STREQ(track->name, "stored");
            EXPECT_EQ(data.GetAnimation(0)->pivotFlags, 0x6u);
        } else {
            // A derived track takes this fixed name and flag 0x2, and copies pivot bone 1's
            // channel as its only channel.
            EXPECT_STREQ(track->name, "Skeletal Pivot Track");
            EXPECT_EQ(track->channelFlags, 0x2);
            EXPECT_EQ(data.GetAnimation(0)->pivotFlags, 0x2u);
            ASSERT_EQ(track->channels.size(), 1u);
            ExpectChannel(track->channels[0], desc.records[0].channels[1], v2, v >= 0x20001 && desc.records[0].v2Scale);
            EXPECT_EQ(track->GetKeyCount(), 4);
        }
        EXPECT_STREQ(data.GetPivotBoneName(0), "Bone1");
        EXPECT_EQ(data.GetAnimation(0)->pivotBone, 1);
        // A copy owns everything again, its events pointing into its own names.
        SkelAnimation copy(*data.GetAnimation(0));
        EXPECT_STREQ(copy.GetEvent(1), "hit");
        EXPECT_NE(copy.GetEvent(1), data.GetEvent(0, 1));
        ASSERT_NE(copy.pivotTrack, nullptr);
        EXPECT_NE(copy.pivotTrack.get(), track);
        // Clearing here keeps the next version's load from running on top of this one.
        data.ClearAnimations();
    }
}

// A pivot track appears only when the record's flags share bits with 0xB002, a pivot name is
// given, that name matches the pivot bone's name, and the file is not major 2. Flag 0x4 fails the
// first test because 0x4 & 0xB002 is 0.
TEST_F(SkelAnimsDataFile, PivotTrackOnlyForTheGivenPivotAndMotion) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::uint32_t flags;
        const char* given;
        bool track;
    };
    const Case cases[] = {
        {"major 3, matching name", 0x30003, 0x2, "Bone1", true},
        {"major 3, no flag bits of 0xB002", 0x30003, 0x4, "Bone1", false},
        {"major 3, no given name", 0x30003, 0x2, nullptr, false},
        {"major 3, other name", 0x30003, 0x2, "Bone2", false},
        {"major 2, name names the pivot", 0x20001, 0x0, "Bone2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkelAnimFileDesc desc = MakeSkelAnimFile(c.version, 3, 1);
        desc.records[0].pivotFlags = c.flags;
        desc.records[0].pivotBone = 1;
        ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(desc), c.given));
        EXPECT_EQ(data.GetPivotTrack(0) != nullptr, c.track);
        if (!c.track) {
            // Without a track the loader clears pivotFlags to 0, even when flags were written.
            EXPECT_EQ(data.GetAnimation(0)->pivotFlags, 0u);
        }
        data.ClearAnimations();
    }
    // A pivot bone without motion keeps its track but moves nothing.
    SkelAnimFileDesc still = MakeSkelAnimFile(0x30003, 3, 1);
    still.records[0].pivotFlags = 0x2;
    still.records[0].pivotBone = 1;
    still.records[0].channels[1] = MakeTrackChannel(4, false, false, false, 0, 1);
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(still), "Bone1"));
    ASSERT_NE(data.GetPivotTrack(0), nullptr);
    EXPECT_EQ(data.GetPivotTrack(0)->channelFlags, 0);
    EXPECT_EQ(data.GetAnimation(0)->pivotFlags, 0u);
    EXPECT_FALSE(data.GetAnimation(0)->HasPivotMotion());
}

// Each case builds its bytes on demand through the stored function and names the log message
// expected when the load fails.
struct GateCase {
    const char* what;
    std::function<std::vector<std::uint8_t>()> bytes;
    const char* message;
};

TEST_F(SkelAnimsDataFile, GateTable) {
    // Returns a builder for a default 3-bone, 2-record file of version v, with an optional edit
    // applied before writing.
    auto file = [](std::uint32_t v, std::function<void(SkelAnimFileDesc&)> edit = {}) {
        return [v, edit] {
            SkelAnimFileDesc d = MakeSkelAnimFile(v, 3, 2);
            if (edit) edit(d);
            return WriteSkelAnimFile(d);
        };
    };
    const GateCase cases[] = {
        {"39 bytes",
         [] {
             // A 39-byte image is one byte short of the 40-byte smallest loadable file checked
             // below.
             SkelAnimFileDesc d = MakeSkelAnimFile(0x40003, 1, 0);
             d.minimumSize = 0;
             auto b = WriteSkelAnimFile(d);
             b.resize(39, 0);
             return b;
         },
         "Bad format in skeletal animation file case.san!"},
        {"wrong magic", file(0x40003, [](SkelAnimFileDesc& d) { d.magic = 0x53494753; }),
         "Bad format in skeletal animation file case.san!"},
        {"version 0x1FFFF", file(0x1FFFF), "Skeletal animation file case.san version too old!"},
        {"version 0x40004", file(0x40004), "Skeletal animation file case.san version too new!"},
        {"zero bones", file(0x30003, [](SkelAnimFileDesc& d) { d.boneCountOverride = 0; }),
         "Bad format in skeletal animation file case.san!"},
        {"257 bones",
         [] {
             // 257 bones is one more than the 256 that a major-3 file may still hold, as shown at
             // the end of the test.
             SkelAnimFileDesc d = MakeSkelAnimFile(0x30004, 257, 0);
             for (auto& p : d.parents) p = 255;
             return WriteSkelAnimFile(d);
         },
         "Bad format in skeletal animation file case.san!"},
        {"failing pivot body",
         file(0x40001,
              [](SkelAnimFileDesc& d) {
                  d.records[1].hasPivotTrack = true;
                  // Record 1's stored pivot track gets a channel whose body the loader refuses.
                  d.records[1].pivotTrack.channels.push_back(MakeTrackChannel(1, true, true, true, 0, 0));
              }),
         "Bad format in skeletal animation file case.san!"},
        {"Euler order 7", file(0x40003, [](SkelAnimFileDesc& d) { d.records[0].channels[2].flags[3] = 7; }),
         "Bad format in skeletal animation file case.san!"},
        {"key count past the end",
         [] {
             // In this 2-bone, 1-record major-4 image the key count sits at offset 11 + 32 + 32 +
             // 1 + 1 + 2 + 4 = 83. Writing 0xFFFF there claims 65535 keys, far more than the bytes
             // that follow.
             SkelAnimFileDesc d = MakeSkelAnimFile(0x40003, 2, 1);
             auto b = WriteSkelAnimFile(d);
             // name (32) + pivot name (32) + loop, scales, part mask, flags: the key count.
             const std::size_t at = 11 + 32 + 32 + 1 + 1 + 2 + 4;
             b[at] = 0xFF;
             b[at + 1] = 0xFF;
             return b;
         },
         "Bad format in skeletal animation file case.san!"},
    };
    // The log is cleared for each case, so the message checked comes from this load, which must
    // also leave the object without animations or bind matrices.
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        EXPECT_FALSE(LoadBytes(c.bytes()));
        EXPECT_TRUE(log.Contains(c.message)) << log.Joined();
        EXPECT_EQ(data.GetAnimationCount(), 0);
        EXPECT_EQ(data.GetBindMatrices(), nullptr);
    }
    // The smallest file that loads: 40 bytes of major 4 with no animations.
    SkelAnimFileDesc empty = MakeSkelAnimFile(0x40003, 1, 0);
    const auto bytes = WriteSkelAnimFile(empty);
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_TRUE(LoadBytes(bytes));
    EXPECT_EQ(data.GetAnimationCount(), 0);
    // A major-3 file with 256 bones still loads.
    SkelAnimFileDesc wide = MakeSkelAnimFile(0x30004, 256, 0);
    EXPECT_TRUE(LoadBytes(WriteSkelAnimFile(wide)));
}

// Every prefix from 0 bytes up to one byte short of the full image must be refused with the format
// message and leave no animations; the full image must still load.
TEST_F(SkelAnimsDataFile, EveryTruncatedPrefixIsRefused) {
    const std::uint32_t versions[] = {0x20001, 0x30003, 0x40003};
    for (std::uint32_t v : versions) {
        SkelAnimFileDesc desc = MakeSkelAnimFile(v, 3, 2);
        // The events include a morph marker, so the prefixes also cut through the event data.
        desc.records[0].events = {{1, "morph: a"}, {2, "step"}};
        if (v == 0x40003) {
            desc.records[1].hasPivotTrack = false;
        }
        const auto bytes = WriteSkelAnimFile(desc);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            // The prefix is copied into its own buffer of exactly n bytes, so any read past the
            // end falls outside that allocation.
            std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            log.Clear();
            // An exact-size copy, so reading past it is a sanitizer error.
            ASSERT_FALSE(data.LoadImage(prefix.data(), prefix.size(), "case.san", nullptr)) << std::hex << v << " " << n;
            ASSERT_TRUE(log.Contains("Bad format in skeletal animation file case.san!")) << n;
            ASSERT_EQ(data.GetAnimationCount(), 0);
        }
        EXPECT_TRUE(data.LoadImage(bytes.data(), bytes.size(), "case.san", nullptr));
    }
}

// Table of event rules for one major-4 record. The expect list maps key indices to the expected
// event name (null for none), markers is the expected morph-marker count, and warning says whether
// a "past its" message is logged.
TEST_F(SkelAnimsDataFile, EventAndMarkerRules) {
    struct Case {
        const char* what;
        std::vector<SkelEventDesc> events;
        std::uint16_t keys;
        std::vector<std::pair<std::uint16_t, const char*>> expect;  // key -> name (null: none)
        std::uint16_t markers;
        bool warning;
    };
    std::vector<SkelEventDesc> seventeen;
    // Seventeen events named "morph: m0" to "morph: m16" on keys 0 to 16 of a 20-key record; only
    // 16 are kept as markers, but key 16 still keeps its event name.
    for (int i = 0; i < 17; ++i) seventeen.push_back({std::uint16_t(i), "morph: m" + std::to_string(i)});
    // A final "End" or "ending" becomes "end"; a marker on the last key is replaced by "end",
    // which leaves one marker; events past the last key are dropped with a warning; a 40-byte name
    // is cut to 31 characters.
    const Case cases[] = {
        {"End on the last key", {{3, "End"}}, 4, {{3, "end"}}, 0, false},
        {"ending on the last key", {{3, "ending"}}, 4, {{3, "end"}}, 0, false},
        {"end stays", {{3, "end"}}, 4, {{3, "end"}}, 0, false},
        {"no events", {}, 4, {{0, nullptr}, {3, nullptr}}, 0, false},
        {"17 markers hold 16", seventeen, 20, {{16, "morph: m16"}}, 16, false},
        {"last key is never a marker", {{1, "morph: a"}, {3, "morph: b"}}, 4, {{3, "end"}}, 1, false},
        {"event past the keys is dropped", {{1, "a"}, {4, "past"}, {9, "far"}}, 4, {{1, "a"}, {3, nullptr}}, 0, true},
        {"name of 32 bytes is cut", {{1, std::string(40, 'x')}}, 4, {{1, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkelAnimFileDesc desc = MakeSkelAnimFile(0x40003, 2, 1);
        // The replaced record uses the case's key count and 2 bones, and gets one empty transition
        // entry.
        desc.records[0] = MakeSkelAnimRecord("anim0", c.keys, 2, 0);
        desc.records[0].transitions = {{}};
        desc.records[0].events = c.events;
        log.Clear();
        ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(desc)));
        for (const auto& [key, text] : c.expect) {
            if (text) EXPECT_STREQ(data.GetEvent(0, key), text);
            else EXPECT_EQ(data.GetEvent(0, key), nullptr);
        }
        EXPECT_EQ(data.GetMorphMarkerCount(0), c.markers);
        EXPECT_EQ(log.Contains("past its"), c.warning) << log.Joined();
        // A key far past the record's keys answers null.
        EXPECT_EQ(data.GetEvent(0, 60000), nullptr);
    }
}

// Markers L, R and L2 sit at keys 2, 5 and 7 of a 10-key record, and the tables give the segment
// expected for each key in each direction.
TEST_F(SkelAnimsDataFile, MorphSegmentsAndMarkerLookups) {
    SkelAnimFileDesc desc = MakeSkelAnimFile(0x40003, 1, 1);
    desc.records[0] = MakeSkelAnimRecord("anim0", 10, 1, 0);
    desc.records[0].transitions = {{}};
    desc.records[0].events = {{2, "morph: L"}, {5, "morph: R"}, {7, "morph: L2"}};
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(desc)));
    const std::pair<std::uint16_t, std::uint16_t> forward[] = {{0, 0}, {2, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 0}, {9, 0}};
    for (auto [key, seg] : forward) EXPECT_EQ(data.FindMorphSegment(0, key, true), seg) << key;
    const std::pair<std::uint16_t, std::uint16_t> backward[] = {{2, 0}, {3, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}};
    for (auto [key, seg] : backward) EXPECT_EQ(data.FindMorphSegment(0, key, false), seg) << key;
    // Marker index 4 wraps with 3 markers to index 1, which is at key 5.
    EXPECT_EQ(data.GetMorphMarkerKey(0, 4), 5);  // wraps
    // Marker 2 is at key 7, and keys are 100 apart, which gives time 700.
    EXPECT_FLOAT_EQ(data.GetMorphMarkerTime(0, 2), 700.0f);
    // Index 3 wraps to marker 0, whose label is "L" once the "morph: " prefix is removed.
    EXPECT_STREQ(data.GetMorphMarkerLabel(0, 3), "L");
    EXPECT_STREQ(data.GetMorphMarkerLabel(0, 2), "L2");

    // With a single marker, every key lies in segment 0 in both directions.
    SkelAnimFileDesc one = MakeSkelAnimFile(0x40003, 1, 1);
    one.records[0].events = {{1, "morph: only"}};
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(one)));
    for (std::uint16_t k = 0; k < 4; ++k) {
        EXPECT_EQ(data.FindMorphSegment(0, k, true), 0);
        EXPECT_EQ(data.FindMorphSegment(0, k, false), 0);
    }
    SkelAnimFileDesc none = MakeSkelAnimFile(0x40003, 1, 1);
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(none)));
    // With no markers the segment lookup answers 65535.
    EXPECT_EQ(data.FindMorphSegment(0, 1, true), 65535);
}

TEST_F(SkelAnimsDataFile, OddRecordsLoadSafely) {
    // A pivot index past the skeleton names no bone; a record without keys loads.
    SkelAnimFileDesc desc = MakeSkelAnimFile(0x30003, 3, 2);
    // Pivot index 7 lies past the 3 bones, so the loader turns it into 255 with an empty pivot
    // name and no track, even though flag 2 and a matching name are given.
    desc.records[0].pivotBone = 7;
    desc.records[0].pivotFlags = 2;
    // The second record has 0 keys and 3 empty channels, and it loads with key count 0 and length
    // 0.
    desc.records[1] = MakeSkelAnimRecord("empty", 0, 3, 0);
    desc.records[1].transitions = desc.records[0].transitions;
    desc.records[1].channels.assign(3, MakeTrackChannel(0, false, false, false, 0, 0));
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(desc), "Bone1")) << log.Joined();
    EXPECT_EQ(data.GetAnimation(0)->pivotBone, 255);
    EXPECT_STREQ(data.GetPivotBoneName(0), "");
    EXPECT_EQ(data.GetPivotTrack(0), nullptr);
    EXPECT_EQ(data.GetKeyCount(1), 0);
    EXPECT_DOUBLE_EQ(data.GetLength(1), 0.0);
}

// The file has 2 bones and 1 record, so animation index 1, bone index 2 and transition target 1
// are all out of range, and each accessor answers with its empty value.
TEST_F(SkelAnimsDataFile, AccessorsOutOfRangeAnswerEmpty) {
    ASSERT_TRUE(LoadBytes(WriteSkelAnimFile(MakeSkelAnimFile(0x40003, 2, 1))));
    const std::uint16_t bad = 1;
    EXPECT_EQ(data.GetAnimation(bad), nullptr);
    EXPECT_EQ(data.GetPivotTrack(bad), nullptr);
    EXPECT_EQ(data.IsLooping(bad), 0);
    EXPECT_EQ(data.ScalesBones(bad), 0);
    EXPECT_EQ(data.GetPartMask(bad), 0);
    EXPECT_EQ(data.GetBoneCount(bad), 0);
    EXPECT_EQ(data.GetBoneName(bad, 0), nullptr);
    EXPECT_EQ(data.GetBoneName(0, 2), nullptr);
    EXPECT_EQ(data.GetPivotBoneName(bad), nullptr);
    EXPECT_EQ(data.GetChannel(bad, 0), nullptr);
    EXPECT_EQ(data.GetChannel(0, 2), nullptr);
    EXPECT_FALSE(data.IsChannelEuler(0, 9));
    EXPECT_EQ(data.GetKeyCount(bad), 0);
    EXPECT_EQ(data.GetLength(bad), 0.0);
    float f = 0.5f;
    EXPECT_EQ(data.FindKeyForward(bad, 10.0f, 0, &f), 0);
    EXPECT_EQ(data.FindKeyBackward(bad, 10.0f, 0, &f), 0);
    EXPECT_EQ(data.GetKeyTimeAt(bad, 10.0f), 0.0f);
    // GetKeyTimeAt gives the time of the key at or before the time asked for: 150 falls between
    // keys 100 and 200, which gives 100.
    EXPECT_FLOAT_EQ(data.GetKeyTimeAt(0, 150.0f), 100.0f);
    EXPECT_EQ(data.GetEvent(bad, 0), nullptr);
    EXPECT_EQ(data.GetMorphMarkerCount(bad), 0);
    EXPECT_EQ(data.FindMorphSegment(bad, 0, true), 65535);
    EXPECT_EQ(data.GetMorphMarkerLabel(bad, 0), nullptr);
    EXPECT_FALSE(data.GetTransition(bad, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(data.GetTransition(0, 1, nullptr, nullptr, nullptr));
    TransformKey key;
    // The SampleChannel calls with a bad animation and a bad bone are expected only to return
    // without touching memory out of range.
    data.SampleChannel(bad, 0, 0, 0.0f, key);
    data.SampleChannel(0, 7, 0, 0.0f, key);
    // No companion file was loaded, so there are no sequences to return.
    EXPECT_EQ(data.GetSequence(0), nullptr);
    EXPECT_EQ(data.GetSequenceItemCount(3), 0);
    EXPECT_EQ(data.GetSequenceItem(0, 0), nullptr);
    EXPECT_EQ(data.FindAnimation(nullptr), -1);
    EXPECT_EQ(data.FindAnimation("nothing"), -1);
}

// Fixture for loads from disk; AddFile, FullPath, Files and LoadFile come from SkelTest.
class SkelCompanion : public SkelTest {};

// The group and sequence file sits beside hero.san, and the test checks the parsed attributes, the
// defaults, name lookups and the warning logged for each unknown animation or group.
TEST_F(SkelCompanion, GroupsAndSequencesWithDefaultsAndWarnings) {
    SkelAnimFileDesc desc = MakeSkelAnimFile(0x40003, 2, 3);
    // Record 2 is written with loop 0, so a group member with no Loop attribute is expected to
    // take 0 from the animation itself.
    desc.records[2].loop = 0;
    AddFile("hero.san", WriteSkelAnimFile(desc));
    AgsDesc ags;
    ags.groupsVersion = "3";
    ags.groups = {
        {"walk",
         {{"anim0", {{"Priority", "2"}, {"Weight", "0.5"}, {"Loop", "false"}, {"StartTime", "10"}, {"SpeedRate", "2"}}},
          {"anim2", {}},
          {"missing", {}},
          {"anim1", {{"SyncTo", "0"}, {"SpeedRate", "3"}}}}},
        {"Walk", {{"anim1", {}}}},
        {std::string(40, 'g'), {}},
    };
    ags.sequences = {{"seq",
                      {{"anim1", {{"TransitType", "16"}, {"TransitTimeLength", "5"}}},
                       {"walk", {{"IsGroup", "true"}, {"TransitType", "3"}, {"TransitTimeLength", "120"},
                                 {"Duration", "2"}, {"SpeedRate", "0.5"}}},
                       {"run", {{"IsGroup", "true"}}},
                       {"nope", {}},
                       {"anim2", {{"TransitType", "4"}}}}}};
    AddFile("hero.ags", WriteAgs(ags));
    SkelAnimsData data;
    // Loading the .san by path also picks up hero.ags from the same place.
    ASSERT_TRUE(data.Load(FullPath("hero.san").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("Skeletal extra file " + FullPath("hero.ags") + " loaded.")) << log.Joined();
    EXPECT_TRUE(log.Contains("Invalid animation missing in animation group walk! It's not in skeletal animation list!"));
    EXPECT_TRUE(log.Contains(
        "Invalid animation group run in animation sequence seq! It's not in skeletal animation group list!"));
    EXPECT_TRUE(log.Contains("Invalid animation nope in animation sequence seq! It's not in skeletal animation list!"));
    EXPECT_EQ(data.groupsVersion, 3);
    // The sequences version was not set, so the default of 1 is reported.
    EXPECT_EQ(data.sequencesVersion, 1);
    ASSERT_EQ(data.groups.size(), 3u);
    const AnimationGroup& walk = data.groups[0];
    // The unknown "missing" member is skipped with a warning, which leaves three of the four
    // members.
    ASSERT_EQ(walk.members.size(), 3u);
    EXPECT_EQ(walk.members[0].animation, 0);
    EXPECT_EQ(walk.members[0].priority, 2);
    EXPECT_FLOAT_EQ(walk.members[0].weight, 0.5f);
    EXPECT_EQ(walk.members[0].loop, 0);
    EXPECT_FLOAT_EQ(walk.members[0].startTime, 10.0f);
    EXPECT_EQ(walk.members[0].syncTo, -1);
    EXPECT_FLOAT_EQ(walk.members[0].speedRate, 2.0f);
    // Defaults, the loop byte from the animation itself.
    EXPECT_EQ(walk.members[1].animation, 2);
    EXPECT_EQ(walk.members[1].priority, 0);
    EXPECT_FLOAT_EQ(walk.members[1].weight, 1.0f);
    EXPECT_EQ(walk.members[1].loop, 0);
    EXPECT_FLOAT_EQ(walk.members[1].startTime, -1.0f);
    // A synced member keeps speed rate 1.
    EXPECT_EQ(walk.members[2].syncTo, 0);
    // anim1 is synced to member 0, so its SpeedRate of 3 is ignored and it keeps 1.
    EXPECT_FLOAT_EQ(walk.members[2].speedRate, 1.0f);
    // Groups by exact bytes, names cut to 31 bytes.
    EXPECT_EQ(data.FindGroup("walk"), 0);
    EXPECT_EQ(data.FindGroup("Walk"), 1);
    EXPECT_EQ(data.FindGroup("WALK"), -1);
    // The 40-byte group name is stored cut to 31 bytes, and the 31-byte prefix finds it.
    EXPECT_EQ(data.FindGroup(std::string(31, 'g').c_str()), 2);
    EXPECT_EQ(data.FindSequence("seq"), 0);
    EXPECT_EQ(data.FindSequence("Seq"), -1);
    // "run" and "nope" are dropped with warnings, which leaves three of the five items.
    ASSERT_EQ(data.GetSequenceItemCount(0), 3);
    const AnimationSequenceItem* i0 = data.GetSequenceItem(0, 0);
    EXPECT_EQ(i0->index, 1);
    EXPECT_EQ(i0->transitType, 16u);
    // Transit type 16 ignores the given length of 5 and keeps -1.
    EXPECT_FLOAT_EQ(i0->transitTimeLength, -1.0f);  // type 16 keeps -1
    EXPECT_FLOAT_EQ(i0->speedRate, 1.0f);
    EXPECT_FLOAT_EQ(i0->duration, 0.0f);
    const AnimationSequenceItem* i1 = data.GetSequenceItem(0, 1);
    EXPECT_EQ(i1->isGroup, 1);
    EXPECT_EQ(i1->index, 0);
    EXPECT_EQ(i1->transitType, 3u);
    EXPECT_FLOAT_EQ(i1->transitTimeLength, 120.0f);
    EXPECT_FLOAT_EQ(i1->duration, 2.0f);
    EXPECT_FLOAT_EQ(i1->speedRate, 0.5f);
    const AnimationSequenceItem* i2 = data.GetSequenceItem(0, 2);
    EXPECT_EQ(i2->transitType, 4u);
    // Transit type 4 with no TransitTimeLength attribute gets -1.
    EXPECT_FLOAT_EQ(i2->transitTimeLength, -1.0f);
}

// a.san has no companion, b.ags has groups but no sequences, and c.ags is cut-off XML; all three
// .san files must still load. Only a missing .san fails.
TEST_F(SkelCompanion, MissingOrPartialCompanionNeverFails) {
    SkelAnimFileDesc desc = MakeSkelAnimFile(0x40003, 2, 1);
    AddFile("a.san", WriteSkelAnimFile(desc));
    AddFile("b.san", WriteSkelAnimFile(desc));
    AddFile("c.san", WriteSkelAnimFile(desc));
    AgsDesc groupsOnly;
    groupsOnly.groups = {{"g", {{"anim0", {}}}}};
    groupsOnly.hasSequences = false;
    AddFile("b.ags", WriteAgs(groupsOnly));
    AddFile("c.ags", std::string("<AnimationGroups><Group Name=\"x\""));
    SkelAnimsData a, b, c;
    EXPECT_TRUE(a.Load(FullPath("a.san").c_str(), nullptr));
    EXPECT_TRUE(a.groups.empty());
    EXPECT_TRUE(b.Load(FullPath("b.san").c_str(), nullptr));
    // Groups read from a file without sequences are kept, but the "loaded" message is not logged
    // for it.
    EXPECT_EQ(b.groups.size(), 1u);  // groups stay
    EXPECT_FALSE(log.Contains("Skeletal extra file " + FullPath("b.ags")));
    EXPECT_TRUE(c.Load(FullPath("c.san").c_str(), nullptr));
    // The failed load uses the object that b.san already filled, and it is checked only for its
    // result and the not-found message.
    EXPECT_FALSE(b.Load(FullPath("none.san").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("Skeletal animation file " + FullPath("none.san") + " is not found!"));
}

// A companion read again replaces what the last one gave, down to nothing when it is gone.
TEST_F(SkelCompanion, RereadCompanionReplacesGroupsAndSequences) {
    // The full companion has two groups and one sequence, with versions 2 and 3.
    AgsDesc full;
    full.groupsVersion = "2";
    full.groups = {{"a", {{"anim0", {}}}}, {"b", {{"anim1", {}}}}};
    full.sequencesVersion = "3";
    full.sequences = {{"s", {{"a", {{"IsGroup", "true"}}}}}};
    AddFile("hero.ags", WriteAgs(full));
    // LoadFile builds hero.san through the manager; the object is returned to the manager with
    // Release at the end.
    SkelAnimsData* data = LoadFile("hero.san", MakeSkelAnimFile(0x40003, 2, 2));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->groups.size(), 2u);
    ASSERT_EQ(data->sequences.size(), 1u);
    AgsDesc groupsOnly;
    groupsOnly.groups = {{"c", {{"anim1", {}}}}};
    groupsOnly.hasSequences = false;
    AddFile("hero.ags", WriteAgs(groupsOnly));
    // LoadCompanion takes the .san name and reads the .ags beside it again, replacing both lists
    // and resetting the versions not given in the file to 1.
    data->LoadCompanion(data->Name().c_str());
    ASSERT_EQ(data->groups.size(), 1u);
    EXPECT_EQ(data->FindGroup("c"), 0);
    EXPECT_EQ(data->FindGroup("a"), -1);
    EXPECT_EQ(data->groupsVersion, 1);
    EXPECT_TRUE(data->sequences.empty());
    EXPECT_EQ(data->sequencesVersion, 1);
    ASSERT_TRUE(Files().RemoveFile("hero.ags"));
    // With hero.ags removed, a reread empties groups and sequences but keeps both animations.
    data->LoadCompanion(data->Name().c_str());
    EXPECT_TRUE(data->groups.empty());
    EXPECT_TRUE(data->sequences.empty());
    EXPECT_EQ(data->GetAnimationCount(), 2);
    SkelAnimsDataMgr::GetInstance().Release(data);
}

}  // namespace
