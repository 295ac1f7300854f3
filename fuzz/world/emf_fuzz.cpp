// Feeds arbitrary bytes to the effect-file loader as an ".emf" file: whatever loads plays 30
// frames (update, draw, a jump in time, pause, a frame-table replay far ahead and report) and is
// released. Nothing may crash, leak, read out of bounds or leave a track behind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/world/EffectSupportFiles.h"
#include "fuzz/world/MemoryHost.h"
#include "platform/host/MemoryFileSystem.h"
#include "platform/host/XmlNode.h"
#include "world/core/WorldSettings.h"
#include "world/core/track/TrackDataMgr.h"
#include "world/core/track/TrackRegistry.h"
#include "world/fx/FxBase.h"
#include "world/fx/FxMgr.h"
#include "world/fx/ParticleSystem.h"

namespace {

quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        quor::host::MemoryFileSystem* made = quor::fuzz::BindMemoryHost(true);
        quor::fuzz::AddEffectSupportFiles(*made);
        return made;
    }();
    return *files;
}

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// The particle systems of the tree, found once after the load: the frames add nodes to no tree,
// and a walk with a type test per node and frame cost more than the sums it gave.
void CollectParticles(const quor::world::FxBase* node, std::vector<const quor::world::ParticleSystem*>& out) {
    if (const auto* particles = dynamic_cast<const quor::world::ParticleSystem*>(node)) out.push_back(particles);
    for (const quor::world::FxBase* child : node->FxChildren()) CollectParticles(child, out);
}

// The live particles of the tree: what one frame of it costs.
long LiveParticles(const std::vector<const quor::world::ParticleSystem*>& systems) {
    long sum = 0;
    for (const quor::world::ParticleSystem* p : systems) sum += p->LiveCount();
    return sum;
}

// The particles the tree's systems ask for in a second, before the particle factor.
double EmissionRate(const std::vector<const quor::world::ParticleSystem*>& systems) {
    double sum = 0.0;
    for (const quor::world::ParticleSystem* p : systems) sum += double(p->ParticlesPerSecond());
    return sum;
}

// The particles a second an input's effect may emit, as a host lowers its particle factor for
// a heavy effect: emission, integration and drawing run the same, on fewer particles.
constexpr double kEmissionBudget = 1024.0;

// The particle steps one input may spend on plain frames, as a host holds a frame to its time:
// once an effect has run a full pool's worth (65,536), only the frames that jump in time,
// pause and replay still run; the plain frames between them would repeat the same work.
constexpr long kParticleBudget = 1L << 16;
bool Eventful(int frame) { return frame == 10 || frame == 20 || frame == 25; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quor::world;
    quor::host::MemoryFileSystem& files = Files();
    files.AddFile("fuzz.emf", std::vector<std::uint8_t>(data, data + size));
    const std::size_t tracks = TrackRegistry::GetInstance().Count();
    {
        FxMgr mgr;
        // The flags come from the first byte, so every behaviour key is reached.
        const std::uint32_t flags = size ? data[0] : kFxFlagReadLoop;
        FxBase* root = mgr.LoadEffectFile("fuzz.emf", flags);
        if (root) {
            Require(root->IsLoaded() && root->IsIndependent());
            mgr.AddObject(root);
            std::vector<const ParticleSystem*> systems;
            CollectParticles(root, systems);
            const double rate = EmissionRate(systems);
            quor::Settings().particleFactor = rate > kEmissionBudget ? float(kEmissionBudget / rate) : 1.0f;
            long spent = 0;
            for (int frame = 0; frame < 30; ++frame) {
                if (spent >= kParticleBudget && !Eventful(frame)) continue;
                root->Update();
                root->DrawParts(1);
                if (frame == 10) root->SetTime(root->GetLifeSpan() * 0.5f);
                if (frame == 20) root->SetPause(true);
                // A replay from the frame table far past the life span: bounded work whatever
                // the file asks for (pool, table and replay steps).
                if (frame == 25) {
                    root->SetPause(false);
                    root->SetFrameTableMode(1);
                    root->SetPlaySpeed(0.0f);
                    root->SetTime(1e9f);
                }
                spent += LiveParticles(systems);
            }
            Require(mgr.CountChildEffects() >= 0);
            quor::host::XmlNode* doc = quor::host::XmlNode::NewDocument();
            mgr.DumpProperties(doc);
            doc->Release();
        }
    }
    quor::Settings().particleFactor = 1.0f;
    Require(TrackRegistry::GetInstance().Count() == tracks);
    quor::TrackDataMgr::GetInstance().Clear();
    quor::fuzz::EndInput();
    return 0;
}
