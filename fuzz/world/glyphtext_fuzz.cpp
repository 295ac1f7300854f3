// Byte strings of any kind as texts: measuring, drawing and texts over objects must never read
// past the text or write past the glyph batch, the page or the shared primitive, whatever the
// host does between frames: recolour a text, destroy it, clear the draw list or the group, lose
// and reset the device, destroy the group and make it anew.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/world/InputShare.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/RecordingPrimitive.h"
#include "platform/host/ReferenceHost.h"
#include "world/fx/GlyphFont.h"
#include "world/fx/UpperText.h"

namespace {

struct Bound {
    quor::host::ReferenceHost* host = nullptr;
    quor::world::GlyphFont* grey = nullptr;
    quor::world::GlyphFont* mono = nullptr;
    quor::world::UpperTextGroup* group = nullptr;
};

quor::world::UpperTextGroup* MakeGroup() {
    quor::world::UpperTextGroup* group = quor::world::UpperTextMgr::Instance().CreateGroup("fuzz");
    group->SetFont("SimSun", 12, 1, 0, 0, 1, 0, 400);
    return group;
}

Bound& Bind() {
    static Bound bound = [] {
        auto* host = new quor::host::ReferenceHost;
        host->log.SetMuted(true);
        quor::fuzz::KeepNoRecords(*host);
        // Glyphs are drawn pixel by pixel into the back buffer: a small one keeps a long text
        // cheap and puts more of it across the edges.
        host->device.Direct3D().SetBackBufferSize(128, 64);
        host->PublishAll();
        host->PublishWorldServices(0);
        quor::fuzz::BindHostToTable(*host);
        Bound b;
        b.host = host;
        auto& fonts = quor::world::GlyphFontMgr::Instance();
        b.grey = fonts.GetFont("SimSun", 12, 1, 0, 0, 1, 0, 0);
        b.mono = fonts.GetFont("SimSun", 16, 0, 2, 1, 0, 1, 700);
        b.group = MakeGroup();
        return b;
    }();
    return bound;
}

constexpr std::uint8_t kDestroyText = 0xD0;
constexpr std::uint8_t kClearDrawList = 0xD1;
constexpr std::uint8_t kClearGroup = 0xD2;
// These two remake the group's 1024 x 1024 target and its depth surface, at the cost of some
// thirty inputs: they come with one value of the byte each, and only in one input in 64 of
// those (by the hash of the whole input), which a campaign can afford.
constexpr std::uint8_t kLoseDevice = 0xD3;
constexpr std::uint8_t kDestroyGroup = 0xD4;
constexpr std::uint32_t kRemakeShare = 64;

// A text over an object draws 20 bytes at most; the glyph batch 2,500 characters. What one
// input draws is held to a page of them, as a host's frame is held to its time: longer inputs
// repeat the work of shorter ones.
constexpr std::size_t kMaxDrawnBytes = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bound& b = Bind();
    if (size < 2) return 0;
    // The first byte picks the font, the outline and the wrap, the second what the host does
    // after the frame; the rest is the text.
    const std::uint8_t mode = data[0];
    const std::uint8_t after = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), std::min(size - 2, kMaxDrawnBytes));
    quor::world::GlyphFont* font = mode & 1 ? b.mono : b.grey;
    font->SetWrapWidth(mode & 4 ? 40u : 512u);
    font->SetCharSpacing(mode >> 6);
    font->ResetBatch();
    const float colour[4] = {1, 1, 1, 1};
    const float outline[4] = {0, 0, 0, 1};
    const std::uint32_t width = font->MeasureText(text.c_str());
    if (font->MeasureText(text.c_str()) != width) __builtin_trap();
    font->DrawText(3, 4, colour, text.c_str(), (mode & 2) != 0, outline, (mode & 8) != 0);
    if (font->TriangleCount() > 0) font->Flush();

    quor::world::UpperTextMgr& texts = quor::world::UpperTextMgr::Instance();
    quor::world::UpperText* upper = b.group->FindText("t");
    if (!upper) upper = b.group->CreateText("t");
    upper->SetText(text.c_str());
    if (std::strlen(upper->GetText()) > quor::world::UpperText::kMaxTextBytes) __builtin_trap();
    const float position[3] = {float(mode), 20, 0};
    upper->SetPosition(position);
    upper->Show();
    if (after & 1) {
        const float red[4] = {1, 0, 0, float(after) / 255.0f};
        upper->SetColor(red);
        float back[4];
        upper->GetColor(back);
    }
    b.group->Render();
    // What a host does between frames, each as costly as many texts (a text made anew, its
    // cells drawn again): rare in a host, each comes with one value of the byte alone, and the
    // next frame draws what is left.
    const bool remakes = after == kLoseDevice || after == kDestroyGroup;
    switch (remakes && !quor::fuzz::InShare(data, size, kRemakeShare) ? 0 : after) {
    case kDestroyText: b.group->DestroyText("t"); break;
    case kClearDrawList: b.group->ClearDrawList(); break;
    case kClearGroup: b.group->Clear(); break;
    case kLoseDevice:
        texts.OnDeviceLost();
        texts.OnDeviceReset();
        break;
    case kDestroyGroup:
        if (!texts.DestroyGroup(b.group)) __builtin_trap();
        b.group = MakeGroup();
        break;
    default: break;
    }
    if (after >= kDestroyText && after <= kDestroyGroup) texts.RenderAll();

    auto* primitive = static_cast<quor::host::RecordingPrimitive*>(texts.Primitive());
    if (primitive && primitive->badWrites != 0) __builtin_trap();
    // The recording primitive keeps its calls and draws: none from here on, and each input
    // starts afresh.
    if (primitive) {
        primitive->record = false;
        std::vector<std::string>().swap(primitive->calls);
        std::vector<quor::host::PrimitiveDraw>().swap(primitive->draws);
    }
    quor::fuzz::EndInput();
    return 0;
}
