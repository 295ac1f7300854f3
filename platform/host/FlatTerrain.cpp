/*
 * Models a flat square of ground, centred on the origin with half side halfSize and one height,
 * read from a text of the form "flat <half> <height>". It records each call it receives as a
 * string in calls. Load reads a resource through the file system and hands the text to Parse.
 * RecordingTerrain::CreateTerrain passes in its painter and keeps ownership, so Release only
 * counts. CountDecalVertices builds decalPositions from a camera frustum and must run before
 * FillDecalVertices copies them out, while SweepTest and RayTest share one downward ray-plane test
 * bounded by HeightAt.
 */
#include "platform/host/FlatTerrain.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/host/IRenderCamera.h"
#include "platform/host/IResFileSystem.h"
#include "platform/host/RecordingHostParts.h"

namespace quor::host {

std::unique_ptr<FlatTerrain> FlatTerrain::Parse(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    float half = 0.0f, h = 0.0f;
    // Only three tokens are read and any text after them is ignored; NaN fails the half > 0 test.
    // For example, "flat 10 2" gives a 20 by 20 square at height 2.
    if (!(in >> word >> half >> h) || word != "flat" || !(half > 0.0f) || !std::isfinite(half) || !std::isfinite(h)) {
        return nullptr;
    }
    auto terrain = std::make_unique<FlatTerrain>();
    terrain->halfSize = half;
    terrain->height = h;
    return terrain;
}

std::unique_ptr<FlatTerrain> FlatTerrain::Load(common::IResFileSystem* files, const char* file) {
    if (!files || !file) return nullptr;
    common::IResFile* f = files->OpenFile(file, 0);
    if (!f) return nullptr;
    const std::uint8_t* data = f->GetData();
    // Null data becomes the empty text, which Parse rejects because no word can be read.
    const std::string text = data ? std::string(reinterpret_cast<const char*>(data), f->GetSize()) : std::string();
    f->Close();
    return Parse(text);
}

// Only counted: the object stays owned by RecordingTerrain, and LiveTerrains treats any nonzero
// count as released.
void FlatTerrain::Release() {
    calls.emplace_back("Release");
    ++releases;
}

void FlatTerrain::Render() {
    calls.emplace_back("Render");
    if (painter) painter->PaintGround(halfSize, height);
}

void FlatTerrain::SetOption(int which, int value) {
    calls.push_back("SetOption(" + std::to_string(which) + "," + std::to_string(value) + ")");
    // which is recorded but not stored; only the latest value is kept.
    option = value;
}

void FlatTerrain::SetScene(void* value) {
    calls.emplace_back("SetScene");
    scene = value;
}

void FlatTerrain::SetLodDistance(int index, float distance) {
    std::ostringstream s;
    s << "SetLodDistance(" << index << "," << distance << ")";
    calls.push_back(s.str());
    // Indices outside 0 to 9 are recorded but not stored.
    if (index >= 0 && index < 10) lodDistances[index] = distance;
}

void FlatTerrain::UpdateAround(float x, float z) {
    std::ostringstream s;
    s << "UpdateAround(" << x << "," << z << ")";
    calls.push_back(s.str());
}

bool FlatTerrain::HeightAt(float x, float z, float* out) const {
    // The edges count as inside, so |x| equal to halfSize passes.
    if (std::fabs(x) > halfSize || std::fabs(z) > halfSize) return false;
    if (out) *out = height;
    return true;
}

int FlatTerrain::CountDecalVertices(render::IRenderCamera* camera) {
    calls.emplace_back("CountDecalVertices");
    // Cleared first, so any early return leaves FillDecalVertices nothing to copy.
    decalPositions.clear();
    const float* c = camera ? camera->GetFrustumCorners() : nullptr;
    if (!c) return 0;
    // Eight corners of x, y, z each; only x and z bound the footprint on the flat ground.
    float lo[2] = {c[0], c[2]}, hi[2] = {c[0], c[2]};
    for (int i = 1; i < 8; ++i) {
        lo[0] = std::min(lo[0], c[3 * i]), hi[0] = std::max(hi[0], c[3 * i]);
        lo[1] = std::min(lo[1], c[3 * i + 2]), hi[1] = std::max(hi[1], c[3 * i + 2]);
    }
    // A NaN or infinity in any bound makes the sum non-finite.
    if (!std::isfinite(lo[0] + lo[1] + hi[0] + hi[1])) return 0;
    // Widened out to whole units, then clipped to the square: a frustum spanning x from -2.5 to
    // 3.2 on halfSize 3 gives x0 = -3 and x1 = 3.
    const float x0 = std::max(std::floor(lo[0]), -halfSize), x1 = std::min(std::ceil(hi[0]), halfSize);
    const float z0 = std::max(std::floor(lo[1]), -halfSize), z1 = std::min(std::ceil(hi[1]), halfSize);
    // Far beyond what one decal covers (a square 256 units a side, many times what the module's
    // decal store takes): the count alone keeps a runaway frustum from filling memory, or a
    // frame's time.
    if (!(x1 > x0 && z1 > z0) || (x1 - x0) * (z1 - z0) > 65536.0f) return 0;
    // Sized once and written in place: a wide view covers many cells a frame.
    std::size_t cells = 0;
    // Counted with the same float steps as the filling loop, so both agree on the number of cells.
    for (float x = x0; x < x1; x += 1.0f)
        for (float z = z0; z < z1; z += 1.0f) ++cells;
    decalPositions.resize(cells * 18);
    float* out = decalPositions.data();
    for (float x = x0; x < x1; x += 1.0f) {
        for (float z = z0; z < z1; z += 1.0f) {
            // A clipped edge can make the last cell narrower: with halfSize 2.5 and a frustum
            // reaching x = 10, x1 = 2.5, so the last column runs from 2 to 2.5.
            const float xe = std::min(x + 1.0f, x1), ze = std::min(z + 1.0f, z1);
            // Two triangles, (x,z)-(x,ze)-(xe,ze) and (x,z)-(xe,ze)-(xe,z), at three floats per
            // vertex.
            const float cell[18] = {x, height, z, x, height, ze, xe, height, ze, x, height, z, xe, height, ze, xe, height, z};
            std::copy(cell, cell + 18, out);
            out += 18;
        }
    }
    // Counts vertices, not floats: 6 per cell, so a 2 by 3 area returns 36.
    return static_cast<int>(decalPositions.size() / 3);
}

void FlatTerrain::FillDecalVertices(float* out) {
    calls.emplace_back("FillDecalVertices");
    // out needs room for 3 floats per vertex, using the count from the last CountDecalVertices.
    if (out) std::copy(decalPositions.begin(), decalPositions.end(), out);
}

bool FlatTerrain::SweepTest(const float p[3], const float d[3], std::uint32_t, std::uint32_t, render::CollisionHit& hit) {
    // Only a ray that heads down and starts on or above the plane can hit it. The two flag
    // arguments are ignored.
    if (!(d[1] < 0.0f) || p[1] < height) return false;
    // Both the numerator and d[1] are non-positive, so t >= 0: p.y = 5, height 2 and d.y = -1 give
    // t = 3.
    const float t = (height - p[1]) / d[1];
    // hit.t is the distance to beat, and only a strictly nearer crossing replaces it.
    if (!(t < hit.t)) return false;
    const float x = p[0] + d[0] * t, z = p[2] + d[2] * t;
    // The crossing point must lie over the square.
    if (!HeightAt(x, z, nullptr)) return false;
    hit.t = t;
    hit.normal[0] = 0.0f, hit.normal[1] = 1.0f, hit.normal[2] = 0.0f;
    hit.value = contactValue;
    return true;
}

bool FlatTerrain::RayTest(const float o[3], const float d[3], std::uint32_t a, std::uint32_t b, render::CollisionHit& hit) {
    // A ray is tested exactly as a sweep, so the flags are ignored here too.
    return SweepTest(o, d, a, b, hit);
}

void FlatTerrain::OnContact(int slot, int kind) {
    calls.push_back("OnContact(" + std::to_string(slot) + "," + std::to_string(kind) + ")");
}

render::TerrainObject* RecordingTerrain::CreateTerrain(const char* file) {
    // Null for a missing file or a text that Parse rejects; nothing is kept then.
    std::unique_ptr<FlatTerrain> terrain = FlatTerrain::Load(files, file);
    if (!terrain) return nullptr;
    terrain->painter = painter;
    terrains.push_back(std::move(terrain));
    // The pointer stays valid while this RecordingTerrain lives, because Release never removes the
    // terrain.
    return terrains.back().get();
}

int RecordingTerrain::LiveTerrains() const {
    // Counts the terrains never released; a second Release does not change the result.
    return static_cast<int>(std::count_if(terrains.begin(), terrains.end(), [](const auto& t) { return t->releases == 0; }));
}

}  // namespace quor::host
