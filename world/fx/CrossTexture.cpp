#include "world/fx/CrossTexture.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/host/IEffect.h"
#include "platform/host/IPrimitive.h"
#include "platform/host/IRenderer.h"
#include "world/core/IniFile.h"
#include "world/core/InterfaceTable.h"
#include "world/core/Log.h"
#include "world/core/Random.h"
#include "world/core/TextNumber.h"

namespace quor::world {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kWaveStep = 0.033f;

render::IRenderer* Renderer() { return Interfaces().renderer; }

// Made by the first batch, which a scene file may build on a loader thread while another
// scene draws: the making and the release take the lock, and drawing reads the published
// pointer. Only the thread that draws writes the primitive's vertices (CopyToShared).
struct Shared {
    std::mutex lock;
    // guard: owned (the module's shared quad, released at shutdown)
    std::atomic<render::IPrimitive*> primitive{nullptr};
    render::IEffect* effect = nullptr;  // guard: owned (released with `primitive`)
    bool made = false;
};
Shared g_shared;

render::IPrimitive* SharedOrNull() { return g_shared.primitive.load(std::memory_order_acquire); }

void MakeShared() {
    std::lock_guard<std::mutex> guard(g_shared.lock);
    render::IRenderer* renderer = Renderer();
    if (g_shared.made || !renderer) return;
    g_shared.made = true;
    render::IPrimitive* primitive = renderer->CreatePrimitive(7, 0x142);
    if (!primitive) {
        LogError("CrossTexture: the shared primitive cannot be made");
        return;
    }
    primitive->SetVertexCount(CrossTexture::kMaxVertices / 4, CrossTexture::kMaxVertices, 0, 0);
    // The shrubs' vertices are world positions.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    primitive->SetTransform(identity);
    // Alpha-tested, blended, textured and vertex-coloured quads.
    g_shared.effect = renderer->CreateEffect();
    if (render::IEffect* e = g_shared.effect) {
        e->SetTechniqueName("CrossTexture");
        e->GetDepthStencilState()->SetState(1, 0, 0);
        render::IEffectStateGroup* blend = e->GetBlendState();
        blend->SetState(1, 1, 0);
        blend->SetState(2, 1, 0);
        blend->SetState(3, 1, 0);
        blend->SetState(4, 0x40, 0);
        e->GetRasterState()->SetState(0, 0, 0);
        e->GetTextureStageState()->SetState(0, 4, 2);
        e->GetTextureStageState()->SetState(1, 1, 1);
        if (render::IEffectStateGroup* sampler = e->GetSamplerState(0)) sampler->SetState(0, 3, 0);
        primitive->SetEffect(e);
    }
    const render::VertexElement elements[2] = {
        {0, 0, render::kElementFloat3, 0, render::kUsePosition, 0},
        {0, 12, render::kElementColour, 0, render::kUseColour, 0},
    };
    if (render::IVertexBuffer* buffer = primitive->GetVertexBuffer()) buffer->SetVertexElements(elements, 2);
    g_shared.primitive.store(primitive, std::memory_order_release);
}

std::uint8_t Channel(float c) {
    if (c >= 1.0f) return 255;
    // Not a number counts as none of the channel.
    if (!(c > 0.0f)) return 0;
    return static_cast<std::uint8_t>(static_cast<int>(c * 255.0f + 0.5f));
}

struct SinCos {
    float sine, cosine;
};

// Sine and cosine; the sway's angles are small (hundredths of a radian), where a short series
// is exact to float precision.
SinCos SmallSinCos(float x) {
    if (std::fabs(x) < 0.1f) {
        const float x2 = x * x;
        return {x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f)), 1.0f - x2 / 2.0f * (1.0f - x2 / 12.0f)};
    }
    return {std::sin(x), std::cos(x)};
}

float RandomPhase() { return -kPi + 2.0f * kPi * static_cast<float>(Rand()) / static_cast<float>(kRandMax); }

// "%0.3f" in any locale.
void AppendNumber(std::string& out, float value) {
    char text[48];
    auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 3);
    out.append(text, ec == std::errc() ? end : text);
}

// Between the numbers of a record: "(", ")", "," and a line end.
constexpr auto kRecordSeparators = [] {
    std::array<bool, 256> is{};
    for (unsigned char c : {'(', ')', ',', '\n'}) is[c] = true;
    return is;
}();

bool IsRecordSeparator(char c) { return kRecordSeparators[static_cast<unsigned char>(c)]; }

// The shrub whose record a key holds: n for "Data<n>" in any case, n as a save writes it (no
// sign, no leading zero); -1 for any other key.
int RecordIndex(const std::string& key) {
    constexpr std::size_t kDigitsFrom = 4, kMostDigits = 9;
    if (key.size() <= kDigitsFrom || key.size() > kDigitsFrom + kMostDigits) return -1;
    for (std::size_t i = 0; i < kDigitsFrom; ++i) {
        const char c = key[i] >= 'A' && key[i] <= 'Z' ? char(key[i] - 'A' + 'a') : key[i];
        if (c != "data"[i]) return -1;
    }
    if (key[kDigitsFrom] == '0' && key.size() > kDigitsFrom + 1) return -1;
    int n = 0;
    for (std::size_t i = kDigitsFrom; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9') return -1;
        n = n * 10 + (key[i] - '0');
    }
    return n;
}

}  // namespace

std::uint32_t CrossColour(float red, float green, float blue, float alpha) {
    return std::uint32_t(Channel(alpha)) << 24 | std::uint32_t(Channel(red)) << 16 | std::uint32_t(Channel(green)) << 8 |
           Channel(blue);
}

float CrossTexture::ReducePhase(float value) {
    float a = std::fabs(value);
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

CrossTexture::CrossTexture() {
    m_phaseX = RandomPhase();
    m_phaseZ = RandomPhase();
    MakeShared();
}

CrossTexture::~CrossTexture() {
    Clear();
    if (m_texture)
        if (render::IRenderer* renderer = Renderer()) renderer->ReleaseTexture(m_texture);
}

render::IPrimitive* CrossTexture::SharedPrimitive() { return SharedOrNull(); }

void CrossTexture::ReleaseSharedBuffers() {
    std::lock_guard<std::mutex> guard(g_shared.lock);
    render::IRenderer* renderer = Renderer();
    render::IPrimitive* primitive = g_shared.primitive.exchange(nullptr, std::memory_order_acq_rel);
    if (renderer && primitive) renderer->ReleasePrimitive(primitive);
    if (renderer && g_shared.effect) renderer->ReleaseEffect(g_shared.effect);
    g_shared.effect = nullptr;
    g_shared.made = false;
}

void CrossTexture::GetWaveValue(float* x, float* z) const {
    if (x) *x = m_xWaveValue;
    if (z) *z = m_zWaveValue;
}

void CrossTexture::GetWaveEffect(float* x, float* z) const {
    if (x) *x = m_waveEffectX;
    if (z) *z = m_waveEffectZ;
}

void CrossTexture::GetPhases(float* x, float* z) const {
    if (x) *x = m_phaseX;
    if (z) *z = m_phaseZ;
}

void CrossTexture::GetBounds(float* min3, float* max3) const {
    for (int i = 0; i < 3; ++i) {
        if (min3) min3[i] = m_boundMin[i];
        if (max3) max3[i] = m_boundMax[i];
    }
}

std::int32_t CrossTexture::Init(int crossCount, const float* records, int count) {
    m_crossNum = crossCount;
    return BuildGeometry(records, count) ? 0 : kFailed;
}

bool CrossTexture::CountsFit(int crossCount, long long count) const {
    if (crossCount < 1 || count < 0) {
        LogError("CrossTexture: %d quads per shrub, %lld shrubs: refused", crossCount, count);
        return false;
    }
    // The shared primitive is the limit of every batch.
    const long long limit = kMaxVertices / 4;
    if (count > 0 && (crossCount > limit || count > limit || crossCount * count * 4 > kMaxVertices)) {
        LogError("CrossTexture: %d quads per shrub, %lld shrubs: more than %d vertices", crossCount, count,
                 kMaxVertices);
        return false;
    }
    return true;
}

bool CrossTexture::BuildGeometry(const float* records, int count) {
    Clear();
    if (!CountsFit(m_crossNum, count) || (count > 0 && !records)) return false;
    m_arrayNum = count;
    m_vertexCount = m_crossNum * count * 4;
    m_angleStep = kPi / static_cast<float>(m_crossNum);
    // The batch's lists and bounds are taken once for all of its shrubs.
    std::vector<CrossInstance>& instances = m_instances;
    float* const boundMin = m_boundMin;
    float* const boundMax = m_boundMax;
    instances.reserve(std::size_t(count));
    // The instances run last record first; appended from the back, not inserted at the front
    // (which moves the whole batch for every shrub).
    for (int n = count - 1; n >= 0; --n) {
        const float* r = records + std::size_t(n) * kRecordFloats;
        CrossInstance i;
        i.x = r[0], i.y = r[1], i.z = r[2];
        i.red = r[3], i.green = r[4], i.blue = r[5], i.alpha = r[6];
        i.halfWidth = r[7], i.height = r[8];
        instances.push_back(i);
        boundMin[0] = std::fmin(boundMin[0], i.x - i.halfWidth);
        boundMax[0] = std::fmax(boundMax[0], i.x + i.halfWidth);
        boundMin[2] = std::fmin(boundMin[2], i.z - i.halfWidth);
        boundMax[2] = std::fmax(boundMax[2], i.z + i.halfWidth);
        boundMin[1] = std::fmin(boundMin[1], i.y);
        boundMax[1] = std::fmax(boundMax[1], i.y + i.height);
    }
    // Kept here until the batch's next draw copies it: the build may run on a loader thread
    // while another batch draws through the shared primitive.
    Rebuild(false);
    return true;
}

void CrossTexture::Rebuild(bool wave) {
    // The batch's settings, read once for all of its shrubs and quads.
    const int crossNum = m_crossNum;
    const float angleStep = m_angleStep, waveRand = m_waveRand;
    const float phaseX = m_phaseX, phaseZ = m_phaseZ, effectX = m_waveEffectX, effectZ = m_waveEffectZ;
    const std::vector<CrossInstance>& instances = m_instances;
    std::vector<CrossVertex>& vertices = m_vertices;
    const int vertexCount = m_vertexCount;
    vertices.resize(std::size_t(vertexCount));
    // Only a batch with shrubs bounds the quad count (by the shared primitive's size).
    if (vertexCount <= 0 || crossNum > kMaxVertices / 4) return;
    CrossVertex* out = vertices.data();
    // The turn of quad k about the vertical axis (row vectors: x' = x cos, z' = -x sin).
    SinCos turns[kMaxVertices / 4];
    for (int k = 0; k < crossNum; ++k)
        turns[k] = {std::sin(static_cast<float>(k) * angleStep), std::cos(static_cast<float>(k) * angleStep)};
    turns[0] = {0.0f, 1.0f};
    const SinCos* const turnsEnd = turns + crossNum;
    const bool sway = wave && m_wave;
    constexpr float kRadians = 2.0f * kPi / 360.0f;
    std::vector<float>& waveBasis = m_waveBasis;
    if (sway && (waveBasis.size() != instances.size() * 4 || m_basisWaveRand != waveRand)) {
        waveBasis.resize(instances.size() * 4);
        m_basisWaveRand = waveRand;
        float* b = waveBasis.data();
        for (const CrossInstance& i : instances) {
            const float ux = waveRand * i.x * kRadians, uz = waveRand * i.z * kRadians;
            *b++ = std::sin(ux), *b++ = std::cos(ux), *b++ = std::sin(uz), *b++ = std::cos(uz);
        }
    }
    // sin of a phase taken round the circle is the sine of the signed angle with its sign:
    // sin(|v| - 360) = sin(|v|) = sign(v) sin(v).
    const float spx = std::sin(phaseX * kRadians), cpx = std::cos(phaseX * kRadians);
    const float spz = std::sin(phaseZ * kRadians), cpz = std::cos(phaseZ * kRadians);
    const float* basis = waveBasis.data();
    for (const CrossInstance& i : instances) {
        // The sway: roll about z, then pitch about x (yaw 0), as rows r0, r1, r2 (without
        // sway, the identity).
        float r00 = 1, r01 = 0, r02 = 0, r10 = 0, r11 = 1, r12 = 0, r20 = 0, r21 = 0, r22 = 1;
        if (sway) {
            const float vx = waveRand * i.x + phaseX, vz = waveRand * i.z + phaseZ;
            const float sa = (vx < 0 ? -1.0f : 1.0f) * (basis[0] * cpx + basis[1] * spx);
            const float sb = (vz < 0 ? -1.0f : 1.0f) * (basis[2] * cpz + basis[3] * spz);
            basis += 4;
            const SinCos pitch = SmallSinCos(sa * effectX);
            const SinCos roll = SmallSinCos(sb * effectZ);
            r00 = roll.cosine, r01 = roll.sine * pitch.cosine, r02 = roll.sine * pitch.sine;
            r10 = -roll.sine, r11 = roll.cosine * pitch.cosine, r12 = roll.cosine * pitch.sine;
            r20 = 0, r21 = -pitch.sine, r22 = pitch.cosine;
        }
        const std::uint32_t colour = CrossColour(i.red, i.green, i.blue, i.alpha);
        const float w = i.halfWidth, h = i.height;
        // Corner (c w, v h) of quad k, turned and swayed, is c A + v B + the foot with
        // A = w (cos k r0 - sin k r2) and B = h r1.
        const float bx = h * r10, by = h * r11, bz = h * r12;
        for (const SinCos* t = turns; t != turnsEnd; ++t) {
            const float ax = w * (t->cosine * r00 - t->sine * r20);
            const float ay = w * (t->cosine * r01 - t->sine * r21);
            const float az = w * (t->cosine * r02 - t->sine * r22);
            out[0] = CrossVertex{i.x - ax + bx, i.y - ay + by, i.z - az + bz, colour, 0, 0};
            out[1] = CrossVertex{i.x + ax + bx, i.y + ay + by, i.z + az + bz, colour, 1, 0};
            out[2] = CrossVertex{i.x - ax, i.y - ay, i.z - az, colour, 0, 1};
            out[3] = CrossVertex{i.x + ax, i.y + ay, i.z + az, colour, 1, 1};
            out += 4;
        }
    }
}

void CrossTexture::CopyToShared() {
    render::IPrimitive* primitive = SharedOrNull();
    if (!primitive || m_vertices.empty()) return;
    void* to = primitive->LockVertices(0, m_vertexCount);
    if (!to) return;
    std::memcpy(to, m_vertices.data(), m_vertices.size() * sizeof(CrossVertex));
    primitive->UnlockVertices();
}

void CrossTexture::LoadTexture(const char* name) {
    render::IRenderer* renderer = Renderer();
    if (m_texture && renderer) renderer->ReleaseTexture(m_texture);
    m_texture = nullptr;
    const char* path = name ? name : "";
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    m_textureName = base;
    if (!renderer) return;
    char file[512];
    std::snprintf(file, sizeof file, "scene/texture/shurb/%s", base);
    m_texture = renderer->LoadTexture(file, 0, 0, -3, 0, 0, 0);
    if (!m_texture) {
        m_texture = renderer->CreateTexture(256, 256, 0, 0, 1, 0);
        LogError("程序草贴图：%s 找不到", path);
    }
}

void CrossTexture::Update(float dt) {
    m_frameTime = dt;
    m_waveClock += dt;
}

void CrossTexture::AnimateWave() {
    render::IPrimitive* primitive = SharedOrNull();
    if (primitive) {
        primitive->SetTexture(0, m_texture);
        // Quads are the renderer's primitives of a kind-7 primitive.
        primitive->SetVertexCountUsed(m_arrayNum * m_crossNum);
    }
    if (m_waveClock > kWaveStep) {
        m_waveClock = 0;
        if (m_wave) {
            m_phaseX += m_xWaveValue * m_frameTime;
            m_phaseZ += m_zWaveValue * m_frameTime;
        }
        Rebuild(true);
    }
    // Batches take turns on the one primitive.
    CopyToShared();
}

void CrossTexture::Draw() {
    AnimateWave();
    if (render::IPrimitive* primitive = SharedOrNull(); primitive && m_vertexCount > 0) primitive->Draw(-1, -1, 0);
}

void CrossTexture::DrawCount() {
    AnimateWave();
    if (render::IPrimitive* primitive = SharedOrNull(); primitive && m_vertexCount > 0)
        primitive->Draw(0, m_crossNum * m_arrayNum * 2, 0);
}

void CrossTexture::Clear() {
    m_instances.clear();
    m_waveBasis.clear();
    m_vertices.clear();
    m_arrayNum = 0;
    m_vertexCount = 0;
    for (int i = 0; i < 3; ++i) m_boundMin[i] = 1e10f, m_boundMax[i] = -1e10f;
}

void CrossTexture::SaveIni(IniFile& ini, const char* section) const {
    ini.SetString(section, "TexName", m_textureName.c_str());
    ini.SetInt(section, "Wave", m_wave ? 1 : 0);
    ini.SetFloat(section, "XWaveValue", m_xWaveValue);
    ini.SetFloat(section, "ZWaveValue", m_zWaveValue);
    ini.SetFloat(section, "WaveEffectX", m_waveEffectX);
    ini.SetFloat(section, "WaveEffectZ", m_waveEffectZ);
    ini.SetFloat(section, "WaveRand", m_waveRand);
    ini.SetInt(section, "CrossNum", m_crossNum);
    ini.SetInt(section, "ArrayNum", m_arrayNum);
    int n = 0;
    for (const CrossInstance& i : m_instances) {
        std::string value = "(";
        const float fields[9] = {i.x, i.y, i.z, i.halfWidth, i.height, i.red, i.green, i.blue, i.alpha};
        for (int f = 0; f < 9; ++f) {
            if (f) value += ',';
            AppendNumber(value, fields[f]);
        }
        value += ')';
        char key[32];
        std::snprintf(key, sizeof key, "Data%d", n++);
        ini.SetString(section, key, value.c_str());
    }
}

bool CrossTexture::LoadIni(const IniFile& ini, const char* section) {
    Clear();
    // Found once: a batch reads up to ten keys and a record for each of its shrubs.
    const IniFile::Section* s = ini.FindSection(section);
    if (IniFile::HasKey(s, "TexName")) {
        LoadTexture(IniFile::GetString(s, "TexName", ""));
        m_wave = IniFile::GetInt(s, "Wave", 1) ? 1 : 0;
        m_crossNum = IniFile::GetInt(s, "CrossNum", 1);
        m_xWaveValue = IniFile::GetFloat(s, "XWaveValue", 0.0f);
        m_zWaveValue = IniFile::GetFloat(s, "ZWaveValue", 0.0f);
        m_waveEffectX = IniFile::GetFloat(s, "WaveEffectX", 0.0f);
        m_waveEffectZ = IniFile::GetFloat(s, "WaveEffectZ", 0.0f);
        m_waveRand = IniFile::GetFloat(s, "WaveRand", 0.0f);
    }
    if (!IniFile::HasKey(s, "ArrayNum")) return true;
    const int count = IniFile::GetInt(s, "ArrayNum", 0);
    if (!CountsFit(m_crossNum, count)) {
        LogError("CrossTexture: section %s keeps no shrubs", section ? section : "");
        return false;
    }
    // One walk over the section's pairs finds every shrub's record, the first pair of each key as
    // a lookup finds it; a lookup per shrub would scan the section once for each.
    std::vector<const char*> texts(std::size_t(count), nullptr);
    for (const IniFile::Pair& p : s->pairs) {
        const int n = RecordIndex(p.key);
        if (n >= 0 && n < count && !texts[std::size_t(n)]) texts[std::size_t(n)] = p.value.c_str();
    }
    // Zero for every number a record lacks, and for the whole record of a shrub without one.
    const auto records = std::make_unique<float[]>(std::size_t(count) * kRecordFloats);
    // Written as position, half width, height, colour; kept as position, colour, half width,
    // height.
    static constexpr int kStoredAt[kRecordFloats] = {0, 1, 2, 7, 8, 3, 4, 5, 6};
    for (int n = 0; n < count; ++n) {
        if (!texts[std::size_t(n)]) continue;
        const std::string_view text = texts[std::size_t(n)];
        float* r = records.get() + std::size_t(n) * kRecordFloats;
        std::size_t at = 0;
        for (const int field : kStoredAt) {
            while (at < text.size() && IsRecordSeparator(text[at])) ++at;
            if (at >= text.size()) break;
            std::size_t end = at;
            while (end < text.size() && !IsRecordSeparator(text[end])) ++end;
            r[field] = static_cast<float>(TextToDouble(std::string(text.substr(at, end - at)).c_str()));
            at = end;
        }
    }
    return BuildGeometry(records.get(), count);
}

}  // namespace quor::world
