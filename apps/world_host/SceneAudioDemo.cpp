/*
 * Drives the loading screen, a walk of the audio listener and a screen transition for the scene
 * demo. BeginLoadingScreen stores the current scene and a start time in file-scope state, and
 * EndLoadingScreen takes that state over, so the two must be called in that order.
 * EndLoadingScreen returns 0 at once when Begin found no scene or the screen was already ended.
 * Otherwise it keeps the screen up until a fixed time after Begin, then saves the last presented
 * frame as a PNG. WalkListener and RunTransition each step the world with Update and print what
 * the scene reports after each step.
 */
#include "apps/world_host/SceneAudioDemo.h"

#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/d3d9/Device.h"
#include "platform/host/ReferenceHost.h"
#include "world/core/IWorld.h"
#include "world/core/IScene.h"
#include "world/scene/SceneAudio.h"
#include "world/scene/SceneBase.h"
#include "world/scene/Speaker.h"

namespace quor::demo {

namespace {

// Set only by BeginLoadingScreen and cleared on entry to EndLoadingScreen; null means no loading
// screen is pending.
world::IScene* g_loadingScene = nullptr;
std::chrono::steady_clock::time_point g_loadingStart;
// The word wipes in at 200 pixels a second over its 540-pixel box: the screen stays up this
// long, however quickly the file loads, so its last frame shows the word whole.
constexpr auto kLoadingShown = std::chrono::milliseconds(3000);

// Prints the message to stderr and returns 1, the status the callers pass back.
int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "world_host: %s: %s\n", what, detail.c_str());
    return 1;
}

}  // namespace

bool BeginLoadingScreen(world::IWorld* world, host::ReferenceHost& host, host::RecordingRenderer& books, int width,
                        int height) {
    world::IScene* current = world->GetCurrentScene();
    if (!current) {
        std::printf("loading screen: none (no current scene)\n");
        return false;
    }
    // The recording renderer's size and the device's back buffer are both set to the picture size
    // before the screen turns on.
    books.backBufferWidth = width;
    books.backBufferHeight = height;
    host.device.Direct3D().SetBackBufferSize(std::uint32_t(width), std::uint32_t(height));
    g_loadingScene = current;
    g_loadingStart = std::chrono::steady_clock::now();
    current->BeginLoadingScreen(true);
    std::printf("loading screen: on over the current scene, %dx%d\n", width, height);
    return true;
}

int EndLoadingScreen(world::IWorld*, host::ReferenceHost& host, const std::string& picture) {
    world::IScene* scene = g_loadingScene;
    // Cleared before anything else, so a second call, or one after a failed Begin, returns 0 at
    // once.
    g_loadingScene = nullptr;
    if (!scene) return 0;
    // The file is in: the bar is full once the screen's last frame adds its own 200 pixels.
    scene->AddLoadingProgress(314, 1);
    // Waits out what is left of the 3 seconds since Begin; if loading took longer, the deadline
    // has already passed and this returns at once.
    std::this_thread::sleep_until(g_loadingStart + kLoadingShown);
    scene->EndLoadingScreen();
    d3d9::IDirect3DDevice9& device = host.device.Direct3D();
    std::printf("loading screen: off, frames presented %d, screen still on %s\n", device.Presents(),
                scene->IsLoadingScreenOn() ? "yes" : "no");
    // An empty path turns the screen off without writing a picture; ShowScene passes one when the
    // scene cannot be made.
    if (picture.empty()) return 0;
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint32_t> argb = device.PresentedImage(&w, &h);
    if (argb.empty()) return Fail("no loading-screen frame was presented", picture);
    // Repacks 0xAARRGGBB words into R, G, B, A bytes with alpha forced opaque, so 0xFF203040
    // becomes 20 30 40 FF.
    std::vector<std::uint8_t> rgba(argb.size() * 4);
    for (std::size_t i = 0; i < argb.size(); ++i) {
        rgba[i * 4 + 0] = std::uint8_t(argb[i] >> 16);
        rgba[i * 4 + 1] = std::uint8_t(argb[i] >> 8);
        rgba[i * 4 + 2] = std::uint8_t(argb[i]);
        rgba[i * 4 + 3] = 0xFF;
    }
    const std::filesystem::path parent = std::filesystem::path(picture).parent_path();
    std::error_code made;
    // Errors from making the folder go to `made` and are not checked; only the PNG write's result
    // decides success.
    if (!parent.empty()) std::filesystem::create_directories(parent, made);
    if (!stbi_write_png(picture.c_str(), int(w), int(h), 4, rgba.data(), int(w) * 4))
        return Fail("cannot write the loading picture", picture);
    std::printf("loading picture: %s %ux%u\n", picture.c_str(), w, h);
    return 0;
}

void WalkListener(world::IWorld* world, host::ReferenceHost& host, world::IScene* scene) {
    // The scene's own bookkeeping says what it switched to; the host's audio says what plays.
    world::SceneAudio& audio = static_cast<world::SceneBase*>(scene)->Audio();
    const struct {
        const char* where;
        float x, y, z;
    } steps[] = {
        {"gate", 0.0f, 0.0f, -60.0f}, {"pond", 12.0f, 0.0f, -12.0f},  {"between pond and tower", 4.0f, 0.0f, -4.0f},
        {"tower", 0.0f, 0.0f, 0.0f},  {"hedge", 0.0f, 0.0f, 30.0f},   {"beyond the hedge", 0.0f, 0.0f, 60.0f},
    };
    int n = 0;
    // Each step moves the listener and runs one world update so the scene can pick music and
    // reverb for that spot. It then prints what the scene chose and whether the host's audio is
    // playing it.
    for (const auto& step : steps) {
        host.audio.SetListener(step.x, step.y, step.z);
        world->Update();
        world::Speaker* music = audio.GetCurrentMusic();
        world::AreaReverb* reverb = audio.GetCurrentReverb();
        const char* musicName = music ? music->GetSoundPath() : nullptr;
        const char* reverbName = reverb ? reverb->GetName() : nullptr;
        std::printf("audio step %d, %s (%.0f, %.0f, %.0f): music %s%s, reverb %s%s\n", ++n, step.where,
                    double(step.x), double(step.y), double(step.z), musicName ? musicName : "none",
                    musicName ? (host.audio.IsPlaying(musicName) ? " (playing)" : " (silent)") : "",
                    reverbName ? reverbName : "none",
                    reverbName ? (host.audio.IsReverbActive(reverbName) ? " (on)" : " (off)") : "");
    }
    std::printf("audio playing after the walk: %d\n", host.audio.Playing());
}

void RunTransition(world::IWorld* world, world::IScene* scene) {
    // Mode 2: the old screen opens from the middle.
    scene->StartTransition(2);
    std::printf("transition: mode 2 started, state %d\n", scene->GetState());
    // Runs at most 120 frames; the loop ends after the first frame whose state is no longer 1, and
    // that frame's state is still printed.
    for (int frame = 1; frame <= 120; ++frame) {
        world->Update();
        world->Render();
        world->RenderPost();
        const int state = scene->GetState();
        std::printf("transition frame %d: state %d\n", frame, state);
        if (state != 1) break;
    }
}

}  // namespace quor::demo
