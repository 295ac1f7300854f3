/*
 * Runs a skeletal-model demo over a run of frames. The constructor makes sure there is a camera,
 * places the model in front of it and starts the requested clip. AfterFrame runs after each drawn
 * frame. Once, at a quarter of the run, it may start an upper-body clip while the legs keep the
 * previous clip. Every frame it drains the model's event queue and prints the tracked bones'
 * positions and the world bound. At evenly spaced frames it writes numbered PNG pictures and hands
 * each one to CheckModelPicture, with m_lower and m_written carrying state between calls.
 */
#include "apps/world_host/FigureDemo.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "apps/world_host/PictureCheck.h"
#include "platform/glrender/GlRenderer.h"
#include "world/core/Camera.h"
#include "world/mesh/ModelBase.h"
#include "world/core/IScene.h"

namespace quor::demo {

namespace {

// Channel index passed to the model's current-clip, time and count queries throughout this file.
constexpr int kSkeletal = 1;
// Bones whose world positions each frame line reports; a name the model does not have is skipped.
const char* const kReportedBones[] = {"Head", "LHand", "RHand", "LFoot"};

// Gives "-" for a negative index or a missing name, so printf never receives a null string.
std::string NameOf(world::IModel* model, int index) {
    const char* name = index >= 0 ? model->GetAnimationName(index) : nullptr;
    return name ? name : "-";
}

}  // namespace

// With no model, no scene or no clip requested, setup stops here; AfterFrame still reports each
// frame whenever a model was given.
FigureDemo::FigureDemo(world::IScene* scene, world::IModel* model, const FigureDemoOptions& options)
    : m_model(model), m_options(options) {
    if (!m_model || !scene || m_options.play.empty()) return;
    // The camera at the origin looking down +z, as the picture's camera.
    if (!scene->GetActiveCamera())
        if (world::Camera* camera = scene->CreateCamera(true)) {
            Matrix at;
            // An identity world matrix puts the camera at the origin with its default orientation.
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::memcpy(at.m, identity, sizeof identity);
            camera->SetWorldMatrix(at);
        }
    // In front of the picture's camera (at the origin, looking down +z), feet below the eye.
    m_model->GetSpaceObject(0)->SetPosition(Vec3{0.0f, -1.0f, 3.0f});
    // The code treats 0xFFFF from FindAnimation as no clip of that name.
    const int index = m_model->FindAnimation(m_options.play.c_str(), false);
    // "not found" is printed both for a missing clip and for a PlaySkeletalAnimation call that
    // fails.
    const bool played = index != 0xFFFF && m_model->PlaySkeletalAnimation(index, -1.0f, 16, -1.0f, 1, 1.0f);
    std::printf("figure play: %s %s, %d bones, %d animations\n", m_options.play.c_str(),
                played ? "playing" : "not found", m_model->GetBoneCount(), m_model->GetAnimationCount(kSkeletal));
}

void FigureDemo::AfterFrame(int frame, host::GlRenderer* gl) {
    if (!m_model) return;
    // Fires on one frame only, frames / 4 + 1 in integer division: with 40 frames it is frame 11,
    // with 3 frames it is frame 1.
    if (!m_options.upper.empty() && frame == m_options.frames / 4 + 1) {
        // The split keeps the whole-body clip on the legs, from where it stands, while the new
        // current clip drives the upper body.
        const int index = m_model->FindAnimation(m_options.upper.c_str(), false);
        // The playing clip and its time are read before the new clip replaces it, so the split can
        // resume the legs at the same point.
        const int walk = m_model->GetCurrentAnimation(kSkeletal);
        const float at = m_model->GetAnimationTime(kSkeletal);
        // Short-circuiting skips the split when the upper clip is missing, nothing was playing, or
        // the new clip fails to start.
        const bool played = index != 0xFFFF && walk >= 0 && m_model->PlaySkeletalAnimation(index, 0.0f, 16, 0.0f, 1, 1.0f) &&
                            m_model->PlaySplitAnimation(true, walk, at, 1, 1.0f);
        // An empty m_lower makes every later frame line leave out the "over legs on" part.
        m_lower = played ? NameOf(m_model, walk) : std::string();
        std::printf("figure upper: %s %s from frame %d, legs on %s\n", m_options.upper.c_str(),
                    played ? "playing" : "not played", frame, m_lower.empty() ? "-" : m_lower.c_str());
    }
    // The queued events are read in place, then taken from the queue.
    std::string events;
    const int queued = m_model->GetAnimationEventCount();
    for (int i = 0; i < queued; ++i) {
        if (const char* event = m_model->GetAnimationEvent(i)) events += std::string(events.empty() ? "" : " ") + event;
    }
    // Popping until false empties the queue, so the next frame reports only events raised after
    // this one.
    while (m_model->PopAnimationEvent()) {
    }
    std::string bones;
    for (const char* name : kReportedBones) {
        const std::uint16_t bone = m_model->FindBone(name);
        if (bone == 0xFFFF) continue;
        Matrix m;
        m_model->GetBoneWorldMatrix(bone, m, 1);
        // Each bone's entry is formatted into 96 bytes; snprintf truncates a longer entry.
        char text[96];
        // Elements 12 to 14 of the world matrix are taken as the bone's position.
        std::snprintf(text, sizeof text, "%s%s (%.2f, %.2f, %.2f)", bones.empty() ? "" : ", ", name, m.m[12], m.m[13],
                      m.m[14]);
        bones += text;
    }
    // The world bound of the current clip's key.
    Vec3 centre, half;
    m_model->GetWorldBound(&centre, nullptr, &half, 1);
    std::printf("figure frame %d: clip %s%s%s, time %.1f ms, events %s, bones %s, bound (%.2f, %.2f, %.2f) half (%.2f, "
                "%.2f, %.2f)\n",
                frame, NameOf(m_model, m_model->GetCurrentAnimation(kSkeletal)).c_str(),
                m_lower.empty() ? "" : " over legs on ", m_lower.c_str(), m_model->GetAnimationTime(kSkeletal),
                events.empty() ? "-" : events.c_str(), bones.c_str(), centre.x, centre.y, centre.z, half.x, half.y,
                half.z);
    // Picture k of n after frame ceil(k * frames / n).
    const int n = m_options.pictures;
    // No picture is taken without a renderer, with a non-positive count or frame total, or once
    // all n are written.
    if (!gl || n <= 0 || m_written >= n || m_options.frames <= 0) return;
    // Integer ceiling of (k * frames) / n for the next k. With 10 frames and 3 pictures, pictures
    // fall due at frames 4, 7 and 10.
    const int due = ((m_written + 1) * m_options.frames + n - 1) / n;
    if (frame < due) return;
    ++m_written;
    const std::filesystem::path base(m_options.picture);
    // The count goes before the extension: a picture option of out/fig.png gives out/fig-1.png,
    // out/fig-2.png and so on.
    const std::filesystem::path path =
        base.parent_path() / (base.stem().string() + "-" + std::to_string(m_written) + base.extension().string());
    std::error_code made;
    // A failed create_directories lands in made and is not checked here; it then shows up as
    // WritePng returning false.
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path(), made);
    const bool written = gl->WritePng(path.string());
    std::printf("figure picture %d: %s %s\n", m_written, path.string().c_str(), written ? "written" : "not written");
    // Only a file that was actually written is checked, against the demo's clear colour.
    if (written) CheckModelPicture(path.string(), kDemoClearArgb);
}

}  // namespace quor::demo
