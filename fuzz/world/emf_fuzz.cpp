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
#include "world/fx/ModelFx.h"
#include "world/fx/ParticleSystem.h"

namespace {

quor::host::MemoryFileSystem& Files() {
    static quor::host::MemoryFileSystem* files = [] {
        quor::host::MemoryFileSystem* made = quor::fuzz::BindMemoryHostToTable(true);
        quor::fuzz::AddEffectSupportFiles(*made);
        return made;
    }();
    return *files;
}

void Require(bool holds) {
    if (!holds) __builtin_trap();
}

// What a frame of the tree costs in particle steps (below), found once after the load (the
// frames add nodes to no tree): its nodes, and its particle systems, whose live particles are
// summed each frame. A node's update and draw (track, transform, culling) costs about what a
// few hundred particle steps do; a model node's, which fills and draws its mesh's streams too,
// about a thousand.
constexpr long kNodeSteps = 256;
constexpr long kModelNodeSteps = 1024;

struct Tree {
    long nodeSteps = 0;
    std::vector<const quor::world::ParticleSystem*> systems;
};

void Survey(const quor::world::FxBase* node, Tree& tree) {
    tree.nodeSteps += dynamic_cast<const quor::world::ModelFx*>(node) ? kModelNodeSteps : kNodeSteps;
    if (const auto* particles = dynamic_cast<const quor::world::ParticleSystem*>(node)) tree.systems.push_back(particles);
    for (const quor::world::FxBase* child : node->FxChildren()) Survey(child, tree);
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

// The work one input may spend on plain frames, as a host holds a frame to its time, counted
// in particle steps: once an effect has run a quarter of a full pool's worth (16,384), only the
// frames that jump in time, pause and replay still run, each with the frame after it (which
// plays what the jump changed: a restart, an end, a paused tree); the plain frames between them
// would repeat the same work. A tree of many nodes reaches the budget the same way (Tree).
constexpr long kParticleBudget = 1L << 14;
bool Eventful(int frame) { return frame == 10 || frame == 11 || frame == 20 || frame == 21 || frame == 25 || frame == 26; }

}  // namespace

// A grown corpus's inputs each make and free thousands of blocks (particle pools, the node
// tree, the file's XML); with the default quarantine of 256 MB every one of them took fresh
// pages, and the page faults and the clearing of new pages took about a third of an input's
// time. 16 MB still holds what many inputs free, so a use after free within an input is
// caught as before.
extern "C" const char* QuorFuzzTargetAsanOptions() { return "quarantine_size_mb=16"; }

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
            Tree tree;
            Survey(root, tree);
            const double rate = EmissionRate(tree.systems);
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
                spent += LiveParticles(tree.systems) + tree.nodeSteps;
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
