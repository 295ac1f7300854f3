// Feeds arbitrary bytes to the track file readers: the registry's header check and the data
// reader through the file system, the body from memory, and a sampled track playing what
// loaded. The same bytes are then the template of one of the track kinds (the last byte picks
// it) that a scene or an effect makes: translate, rotate, scale, line, circle, boxed curve or
// sampled. That track drives an object as a host binds it: the object takes it (channels and
// blend from the input), plays frames, cross-fades to the file's track when one loaded, and
// the host lets both go. Nothing may crash, leak, read out of bounds or leave a track behind.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/world/ByteCursor.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "world/core/FrameTimeControl.h"
#include "world/core/SpaceObject.h"
#include "world/core/track/TrackBase.h"
#include "world/core/track/TrackData.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackKinds.h"
#include "world/core/track/TrackRegistry.h"
#include "world/core/track/TrackSampled.h"
#include "world/core/track/TrackTemplates.h"

namespace {

using namespace quor::world;

quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        quor::host::MemoryFileSystem* raw = quor::fuzz::BindMemoryHostToTable();
        quor::FrameTimeControl::Instance().SetSpeed(1.0f);
        return raw;
    }();
    return *files;
}

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

constexpr std::uint32_t kKinds[] = {kTrackTranslate, kTrackRotate, kTrackScale,  kTrackLine,
                                    kTrackCircle,    kTrackCurveBoxed, kTrackSampled};
// Keys of a sampled template: what a scene's track record holds at most is far more, but a
// few keys reach every step of the sampling.
constexpr std::uint16_t kMaxKeys = 16;

using Cursor = quor::fuzz::ByteCursor;

// The frames the object plays, as a host holds a frame to its time: a boxed curve may take up
// to 1,024 curve steps a frame, the other kinds a handful; three frames of it (the cross-fade
// in the middle one) reach what eight do.
int FramesOf(std::uint32_t kind) { return kind == kTrackCurveBoxed ? 3 : 8; }

// Curve steps a frame of the boxed flight is held to, about. A flight steps its curve for the
// time a frame covers, up to 1,024 steps (a tiny box, a huge speed), and catches up the same
// way with the start time it is bound at; most inputs ask for the most every time. Here, as a
// host holds a frame to its time, the frames last the time in which the flight crosses about
// this many steps (a curve step is at most a few hundredths of the box's diagonal), and the
// flight is bound at most that far ahead unless the input asks for its own start (one bit of
// the bind byte): the walk, its new curves and the cap are all still reached, for a fraction
// of the work.
constexpr double kBoxedFrameSteps = 16.0;

double BoxedFrameMilliseconds(const TrackBase* track, float velocity) {
    const double frame = quor::GetFrameMilliseconds();
    const quor::Vec3& h = static_cast<const TrackCurveBoxed*>(track)->HalfExtents();
    const double diagonal = 2.0 * std::sqrt(double(h.x) * h.x + double(h.y) * h.y + double(h.z) * h.z);
    if (!(velocity > 0.0f) || !std::isfinite(velocity) || !std::isfinite(diagonal)) return frame;
    // A box too small for the length of a curve step to hold in float (its square underflows,
    // below a diagonal of about 4e-17): every step takes no time, so every evaluation would
    // take the most steps, in subnormal arithmetic; its frames stand still (the catch-up to the
    // start time still takes them).
    if (diagonal < 1e-15) return 0.0;
    return std::min(frame, 1000.0 * kBoxedFrameSteps * 0.005 * diagonal / double(velocity));
}

// A track of the kind from the template bytes, in the registry; a boxed curve's speed goes to
// `velocity`.
TrackBase* MakeTrack(std::uint32_t kind, Cursor& in, std::vector<float>& keys, float& velocity) {
    TrackRegistry& registry = TrackRegistry::GetInstance();
    if (kind == kTrackRotate || kind == kTrackCircle) {
        TrackRotateTemplate t;
        t.loop = in.U8();
        t.forward = in.V3();
        t.up = in.V3();
        t.axis = in.V3();
        t.startAngle = in.F32();
        t.endAngle = in.F32();
        t.timeLength = in.F32();
        t.initialSpeed = in.F32();
        t.cycleType = in.U32();
        t.goAndReturn = in.U8();
        t.radius = in.F32();
        t.faceMoveDirection = in.U8();
        t.tiltAngle = in.F32();
        return registry.AddTrack(&t, kind);
    }
    if (kind == kTrackSampled) {
        TrackSampledTemplate t;
        t.loop = in.U8();
        t.goAndReturn = in.U8();
        t.faceMoveDirection = in.U8();
        t.faceMode = in.U8();
        t.keyCount = std::uint16_t(in.U8() % (kMaxKeys + 1));
        const std::uint8_t channels = in.U8();
        t.hasPositionKeys = channels & 1;
        t.hasRotationKeys = (channels >> 1) & 1;
        t.hasScaleKeys = (channels >> 2) & 1;
        keys.resize(std::size_t(t.keyCount) * 11);
        for (float& f : keys) f = in.F32();
        t.keyTimes = keys.data();
        t.positions = keys.data() + t.keyCount;
        t.rotations = t.positions + 3 * t.keyCount;
        t.scales = t.rotations + 4 * t.keyCount;
        return registry.AddTrack(&t, kind);
    }
    if (kind == kTrackCurveBoxed) {
        auto* boxed = static_cast<TrackCurveBoxed*>(registry.AddTrack(nullptr, kind));
        if (boxed) {
            const quor::Vec3 half = in.V3();
            velocity = in.F32();
            boxed->Setup(half, velocity);
        }
        return boxed;
    }
    TrackTemplate t;
    t.loop = in.U8();
    t.start = in.V3();
    t.end = in.V3();
    t.timeLength = in.F32();
    t.initialSpeed = in.F32();
    t.cycleType = in.U32();
    t.goAndReturn = in.U8();
    t.vectors[0] = in.V3();
    t.vectors[1] = in.V3();
    t.faceMode = in.U8();
    t.faceMoveDirection = in.U8();
    return registry.AddTrack(&t, kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quor::host::MemoryFileSystem& files = Files();
    TrackRegistry& registry = TrackRegistry::GetInstance();
    const std::size_t before = registry.Count();
    files.AddFile("fuzz.trk", std::vector<std::uint8_t>(data, data + size));
    {
        quor::TrackData body;
        body.LoadFromMemory(data, static_cast<std::uint32_t>(size));
    }
    TrackBase* fileTrack = registry.LoadTrackFile("fuzz.trk");
    if (fileTrack) {
        fileTrack->Start();
        for (int frame = 0; frame < 8; ++frame) fileTrack->Advance();
        fileTrack->SetTime(fileTrack->GetLength() * 0.5f);
    }
    if (size > 0) {
        Cursor in{data, data + size - 1};
        const std::uint32_t kind = kKinds[data[size - 1] % (sizeof kKinds / sizeof kKinds[0])];
        std::vector<float> keys;
        float velocity = 0.0f;
        TrackBase* track = MakeTrack(kind, in, keys, velocity);
        Require(track != nullptr);
        const std::uint8_t bind = in.U8();
        const std::uint16_t mode = std::uint16_t(1 + bind % 7);
        const float blend = in.F32();
        float start = in.F32();
        const double frameMs = kind == kTrackCurveBoxed ? BoxedFrameMilliseconds(track, velocity)
                                                        : quor::GetFrameMilliseconds();
        if (kind == kTrackCurveBoxed && (bind & 64) == 0 && start > float(frameMs)) start = float(frameMs);
        {
            SpaceObject object;
            object.BindTrack(track, 0.0f, (bind & 8) != 0, mode, start);
            const int frames = FramesOf(kind);
            const quor::ScopedFrameStep step(frameMs);
            for (int frame = 0; frame < frames; ++frame) {
                object.Update();
                // Half way, the file's track takes over with a cross-fade.
                if (frame == frames / 2 && fileTrack) object.BindTrack(fileTrack, blend, (bind & 16) != 0, mode, 0.0f);
            }
            quor::Matrix m;
            track->GetTransformMatrix(m, (bind & 32) != 0);
            // The host lets the template's track go while the object may still hold it (the
            // registry then ends it when the object lets go), and again once the object is gone.
            registry.ReleaseTrack(track);
            object.UnbindTrack(0.0f);
        }
        registry.ReleaseTrack(track);
    }
    registry.ReleaseTrack(fileTrack);
    Require(registry.Count() == before);
    quor::TrackDataMgr::GetInstance().Clear();
    // The file system journals every open.
    quor::fuzz::EndInput();
    return 0;
}
