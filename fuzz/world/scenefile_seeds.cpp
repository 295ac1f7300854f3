// Seeds of scenefile_fuzz: the demo garden, its layer, a file using every section and a minimal
// one, written by the scene writer. The file using every section comes as a bundle with the
// companions it names: its collision tree, a track, an effect, a shrub batch and a layer. Every
// seed must parse as XML, or the corpus step fails.
#include <cstdio>

#include "fuzz/Seeds.h"
#include "fuzz/world/FileBundle.h"
#include "platform/host/XmlNode.h"
#include "tests/support/world/BspFileWriter.h"
#include "tests/support/world/EffectFileWriter.h"
#include "tests/support/world/SceneFileWriter.h"
#include "tests/support/world/TrackFileWriter.h"

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The collision tree file of a scene: magic, version, then the tree's section.
std::string BspFile() {
    const quor::Vec3 floor[4] = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
    const quor::Vec3 ramp[3] = {{0, 0, -1}, {0, 0, 1}, {3, 2, 0}};
    const auto tree =
        quor::test::CompileBsp({quor::test::MakeBspPolygon(floor, true, 1), quor::test::MakeBspPolygon(ramp, false, 2)}, 1);
    const std::uint32_t version = 0x10025;
    std::string file = "QBSP";
    for (int i = 0; i < 4; ++i) file += char(version >> (8 * i));
    return file + Text(quor::test::WriteBspSection(tree, version));
}

}  // namespace

bool WriteSeeds() {
    using namespace quor::test;
    std::vector<std::pair<std::string, std::string>> seeds = GardenSceneTexts();
    SceneFileDesc all = GardenSceneDesc();
    all.terrain = "flat.ter";
    all.files = {"box.mom", "pair.emf", "sky.mom"};
    all.fxes = {SceneObjectDesc{}};
    all.fxes[0].flag = 0x20;
    all.fxes[0].fileIndex = 1;
    all.models[0].lightmaps = {{0, "lm.png", "lightmap.fx::lit"}};
    all.trackFiles = {"path.trk"};
    all.tracks = {{0, "Path", IdentityMatrix16()}};
    all.grasses = {SceneGrassDesc{}};
    all.grasses[0].path = "grass.png";
    all.grasses[0].swayX = 2.0f;
    all.grasses[0].delta = 0.5f;
    all.fog = true;
    all.fogMode = 3;
    all.fogStart = 10.0f;
    all.fogEnd = 200.0f;
    all.layers = {{1, "Pond", "pond.scn"}};
    all.crossTextures = {{"Hedge", "shrubs.ini", "Bushes"}};
    all.audio = true;
    SceneFileDesc pond;
    pond.files = {"box.mom"};
    pond.models = {SceneObjectDesc{}};
    const std::vector<std::pair<std::string, std::string>> companions = {
        {"fuzz.bsp", BspFile()},
        {"path.trk", Text(WriteTrackFile(MakeTrackFile(3, 1)))},
        {"pair.emf", Text(PairEffectFile())},
        {"shrubs.ini", GardenShrubsIni()},
        {"pond.scn", WriteSceneXml(pond)}};
    SceneFileDesc minimal;
    minimal.files = {"box.mom"};
    minimal.models = {SceneObjectDesc{}};
    seeds.emplace_back("minimal.scn", WriteSceneXml(minimal));
    bool ok = true;
    for (const auto& [path, text] : seeds) {
        quor::host::XmlNode* doc = quor::host::XmlNode::NewDocument();
        if (!doc->Parse(text.data(), static_cast<std::uint32_t>(text.size()))) {
            std::fprintf(stderr, "scene seed %s does not parse\n", path.c_str());
            ok = false;
        }
        doc->Release();
        const std::size_t slash = path.rfind('/');
        quor::seeds::Seed(slash == std::string::npos ? path : path.substr(slash + 1), text);
    }
    quor::seeds::Seed("every_section.scn", quor::fuzz::Join(WriteSceneXml(all), companions));
    return ok;
}
