// The effects content of the random host beyond one node of each kind (HostContent.h): the
// options effect files set less often, and what a host shows of its effects and objects on
// screen when it starts (pictures of its objects on a map, texts drawn over the loading screen,
// name texts over a map's places).
#include <cstring>

#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/scene/HostContent.h"
#include "world/WorldHost.h"
#include "world/core/InterfaceTable.h"

namespace quor::test {
namespace {

// Particles that set what the plain ones leave at its default: emission shapes, anchors, bursts
// at the start, jitter, friction, turned textures, blend modes, the colour mixes and the sprite
// scale curves of both time bases.
void OptionParticles(EffectFileWriter& parent, int i) {
    static const char* const textures[] = {"fx/p.tga", "fx/g42.spr", "fx/g33.ems", "fx/g11.spr"};
    static const char* const planes[] = {"0,1,0", "0,0,1", "1,0,0", "0.6,0.8,0"};
    EffectFileWriter& p = parent.AddNode("ParticleSystem");
    p.Set("Texture", textures[i % 4]).Set("ParticlesPerSecond", 20 + 10 * (i % 3)).Set("TrackActionType", i % 3);
    p.Set("MinSpriteLifespan", 0.3).Set("MaxSpriteLifespan", 0.9).Set("MinRadius", 0.2).Set("MaxRadius", 0.6);
    p.Set("MinSpriteVelocity", 0.5).Set("MaxSpriteVelocity", 2.5).Set("Gravity", i % 2 ? -1.0 : 0.5);
    p.Set("EmissionType", i % 5).Set("EmissionHight", 1.5).Set("Inside", i % 2 ? "0" : "1");
    p.Set("Friction", 0.1 * (i % 4)).Set("PlaneDir", planes[i % 4]).Set("ParticleDir", planes[(i + 1) % 4]);
    p.Set("DirType", i % 5).Set("AlongMoveDir", i % 3 ? "1" : "0");
    p.Set("MinSpin", -1.0).Set("MaxSpin", 1.0).Set("MinOrigDegree", 0.0).Set("MaxOrigDegree", 90.0);
    p.Set("BlendMode", i % 4).Set("EnableZBuffer", i % 2 ? "0" : "1").Set("TextureClockRotate", double(i % 3));
    p.Set("RandomSum", i % 2 ? "0.5,0.2,0.5" : "0,0,0").Set("AnchorSum", i % 3 == 1 ? 4 : 0);
    p.Set("EmitEven", i % 3 ? "1" : "0").Set("EmitAtBegin", i % 2 ? "1" : "0");
    p.Set("EmissionLifeSpan", 1.5).Set("EarlierTime", i % 2 ? 0.3 : 0.0);
    p.Set("ColorType", i % 4).Set("ScaleTimeType", (i / 2) % 2).Set("ScaleStyle", i % 2);
    p.AddColorKeys("ColorFrame", 0, {{0.0f, "255,255,200,100"}, {1.0f, "0,255,255,255"}});
    p.AddColorKeys("ColorFramePar", 0, {{0.0f, "255,128,255,255"}, {0.5f, "200,255,0,0"}, {1.0f, "0,0,0,255"}});
    p.AddFloatKeys("EmissionRadiusFrame", 0, {{0.0f, 0.3f}, {1.0f, 1.0f}});
    p.AddFloatKeys("SpriteScaleFrame", 0, {{0.0f, 0.5f}, {0.5f, 1.5f}, {1.0f, 1.0f}});
    if (i % 3 != 2) p.AddFloatKeys("SpriteHeightFrame", 0, {{0.0f, 1.0f}, {1.0f, 0.5f}});
    if (i % 2) {
        p.Set("HWRatio", "FloatKeyFrame");
        p.AddFloatKeys("HWRatioFrame", 0, {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 0.5f}});
    } else {
        p.Set("HWRatio", 1.5);
    }
}

// Trails that grow for most of their node's life and take their width along an axis of what
// they follow or face the camera, with each way of laying the texture and the colour.
void OptionTrail(EffectFileWriter& parent, int parentLevel, int i) {
    EffectFileWriter& t = parent.AddNode("PolyTube");
    t.Set("Texture", i % 2 ? "fx/g42.spr" : "fx/p.tga").Set("FxLifeSpan", 3.0).Set("TrailLength", 4.0 + i);
    t.Set("TrailWidth", 0.4).Set("ParentLevel", parentLevel).Set("SectionLifespan", 0.4 + 0.2 * (i % 3));
    t.Set("Allignment", i % 4).Set("TexStyle", i % 3).Set("ColorStyle", (i + 1) % 3).Set("BlendMode", i % 3);
    t.Set("NodeLen", 1.0).Set("EarlierTime", i % 2 ? 0.5 : 0.0);
    t.AddColorKeys("ColorFrame", 0, {{0.0f, "255,255,255,255"}, {0.5f, "200,255,128,0"}, {1.0f, "0,255,255,255"}});
}

EffectFileWriter& Riding(EffectFileWriter& parent, float radius, const char* time, double start, double end) {
    EffectFileWriter& g = parent.AddNode("FxGroup").Set("TrackType", 2).Set("LifeSpan", 4.0);
    g.Add("TrackCircle").Set("Radius", double(radius)).Set("TimeLen", time).Set("StartAngle", start).Set("EndAngle", end);
    return g;
}

}  // namespace

void AddFxContent(std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    EffectFileWriter root("Fx");
    root.Set("Name", "options").Set("FxLifeSpan", 3.0).Set("Loop", "1");
    for (int i = 0; i < 4; ++i) OptionParticles(root, i);
    // A ring turning back, and a negative radius inside it.
    EffectFileWriter& ring = Riding(root, 2.0f, "1200", 180.0, -540.0);
    for (int i = 4; i < 6; ++i) OptionParticles(ring, i);
    OptionTrail(root, 0, 0);
    OptionTrail(ring, 1, 1);
    OptionTrail(ring, 1, 2);
    EffectFileWriter& inner = Riding(ring, -1.0f, "700", 0.0, 360.0);
    OptionTrail(inner, 1, 3);
    OptionTrail(inner, 2, 4);
    OptionTrail(inner, 2, 5);
    files.emplace_back("fx/options.emf", root.Bytes());
}

HostGui::~HostGui() {
    if (Interfaces().gui == &m_gui) Interfaces().gui = nullptr;
}

void HostGui::Use(world::IWorld* world) {
    m_world = world;
    m_gui.SetOverlayTarget(this);
    m_gui.DeclareWindow("hp", {64, 8, 0xFFFF2020u, nullptr});
    m_gui.DeclareWindow("name", {120, 20, 0xC0FFFFFFu, nullptr});
    m_gui.DeclareWindow("chat", {200, 60, 0x80000000u, nullptr});
    // As the registry hands the module the host's "ICEGUI_2.0".
    Interfaces().gui = &m_gui;
}

world::IScene* HostGui::Drawn() const { return m_world ? m_world->GetCurrentScene() : nullptr; }

void HostGui::SetOverlaySize(int width, int height) {
    if (world::IScene* scene = Drawn()) scene->SetOverlaySize(width, height);
}

void HostGui::SetOverlayTexture(render::ITexture* texture) {
    if (world::IScene* scene = Drawn()) scene->SetOverlayTexture(texture);
}

void HostGui::AddOverlayQuad(float x, float y, float u, float v, std::uint32_t colour) {
    if (world::IScene* scene = Drawn()) scene->AddOverlayQuad(x, y, u, v, colour);
}

void HostGui::FlushOverlayQuads() {
    if (world::IScene* scene = Drawn()) scene->FlushOverlayQuads();
}

void StartFxContent(world::IWorld* world, world::IScene* scene, world::IScene* map, world::IModel* shown,
                    const std::function<int(int)>& pick, const std::function<void(render::IUpperText*)>& took) {
    // What a host writes over its loading screen: GBK lines, with a break, spaces and a long one
    // that wraps. The scene keeps the screen's font for its later texts.
    static const char* const lines[] = {
        "\xD5\xFD\xD4\xDA\xD4\xD8\xC8\xEB\xB3\xA1\xBE\xB0\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF2...",
        "\xBB\xB6\xD3\xAD\xC0\xB4\xB5\xBD\xCD\xF5\xB3\xC7 Lv 12",
        "\xB3\xA4\xB0\xB2 \xB3\xC7\xCD\xE2\n\xD0\xA1\xC7\xC5\xC1\xF7\xCB\xAE",
        ("\xB5\xDA\xD2\xBB\xD5\xC2 \xB7\xE7\xC6\xF0\xD4\xC6\xD3\xBF \xB5\xDA\xD2\xBB\xD5\xC2 \xB7\xE7\xC6\xF0"
         "\xD4\xC6\xD3\xBF \xB5\xDA\xD2\xBB\xD5\xC2 \xB7\xE7\xC6\xF0\xD4\xC6\xD3\xBF \xBB\xB6\xD3\xAD\xC0\xB4")};
    if (scene && pick(4) == 0) {
        scene->BeginLoadingScreen(pick(2) != 0);
        for (int i = 0, n = 1 + pick(4); i < n; ++i) {
            const float grey = float(pick(5)) / 4.0f;
            scene->DrawText(0, 0, 1.0f, grey, grey, 1.0f, lines[pick(4)]);
        }
        scene->EndLoadingScreen();
    }
    // Bars, names and chat over heroes, the windows a host's interface draws at their sockets.
    if (scene && pick(2)) {
        static const char* const windows[] = {"hp", "name", "chat"};
        for (int i = 0, n = 1 + pick(3); i < n; ++i)
            if (world::IModel* hero = scene->CreateModel("hero.mom", 0, 0, nullptr)) {
                world::SpaceObjectInterface(hero->GetSpaceObject(0))
                    ->SetPosition(Vec3(float(i) * 1.5f - 1.5f, 0.0f, 4.0f + float(pick(4))));
                scene->AddLabel(windows[i], hero, "top");
                if (pick(3) == 0) scene->AddLabel(windows[(i + 1) % 3], hero, "top");
            }
    }
    if (!map) return;
    // The hero shown in a frame of the map's interface, seen by a camera of the map's own a few
    // units back: turned, faded, as a still portrait or drawn live.
    if (shown && pick(2)) {
        if (pick(2))
            if (world::ICamera* camera = world::CameraInterface(map->CreateCamera(true))) {
                camera->SetPerspective(45.0f, 4.0f / 3.0f, 0.5f, 500.0f);
                camera->GetSpaceObject()->SetPosition(Vec3(0.0f, 1.0f, -8.0f - float(pick(3)) * 4.0f));
            }
        if (world::IPicture* portrait = map->CreatePicture3D(shown->GetVisibleObject())) {
            portrait->SetFollowTarget(pick(3));
            portrait->UpdatePlacement();
            if (pick(2)) portrait->Rotate(float(pick(4)) * 30.0f);
            if (pick(2)) portrait->SetAttachedAlpha(float(pick(5)) / 4.0f);
            if (pick(3) == 0) (void)portrait->CreateShadow(nullptr);
            portrait->SetSnapshotMode(pick(2) != 0);
            (void)portrait->GetName();
        }
    }
    // Names over the map's places in the world's name font, of the sizes hosts use.
    if (pick(2)) {
        static const int heights[] = {12, 14, 17, 24};
        world->SetNameFont("\xCB\xCE\xCC\xE5", heights[pick(4)], pick(2), pick(2), pick(2), 1, pick(4) == 0, pick(2), 0);
        static const char* const places[] = {"gate", "\xCD\xF5\xB3\xC7", "inn", "\xD0\xA1\xC7\xC5"};
        for (int i = 0, n = 1 + pick(4); i < n; ++i) {
            const char* place = places[i];
            if (render::IUpperText* text = world->CreateNameText(place)) took(text);
            map->SetNameLabel(place, float(100 + 300 * i), float(150 + 200 * i), float(pick(3) * 10 - 10));
        }
    }
}

}  // namespace quor::test
