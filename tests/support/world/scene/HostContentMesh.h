#pragma once
// The host's mesh and skeleton content, beyond the demo's sample and figure: what users' data
// holds, made by the project's own writers.
// - Static meshes of the versions the reader accepts ("mesh/s<version>.mom"): one to three
//   sub-meshes, vertex formats with no, one or two uv channels, with and without colours,
//   sockets on bones with objects and animations, collision and occluder blocks, two LODs.
// - Vertex-keyed meshes ("mesh/k<version>.mom"; "mesh/ktracks.mom": keys from sub-mesh tracks;
//   "mesh/koldkeys.mom": the old key blocks).
// - A mesh whose second LOD has no data ("mesh/dataless.mom", "skin/dataless.mom"), one with its
//   materials in a ".mog" and its sockets in a binary ".mox" companion ("mesh/companion.mom").
// - Skinned meshes of several versions ("skin/m<version>.mom", three bones with blended
//   weights), each naming an animation file of another version ("skin/a<version>.ani" with its
//   ".ags" groups and sequences, some naming what the file lacks, and ".ini" body split; the
//   oldest mesh names a file too new for it, "skin/lost.mom" one that is missing).
// - Files whose bytes the run's choices shape ("input/mesh.mom", "input/skin.mom" naming
//   "input/skin.ani"): a valid file with a few bytes changed or cut where the choices (a fuzz
//   target's input) say, so a campaign drives the readers through the host. Each load fails
//   cleanly or loads.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quor::host {
class MemoryFileSystem;
}
namespace quor::world {
class IScene;
class IModel;
}

namespace quor::test {

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> HostMeshContentFiles();

// The names of the content above a host hands the module's loads (a third of them).
const std::vector<const char*>& HostMeshContentNames();

// The content's model files (static, vertex-keyed, then skinned).
const std::vector<std::string>& HostMeshContentModels();

// The files whose bytes the input shapes: which one changes, from which valid file and how, are
// the run's choices (`pick(n)`: one of n), so a seeded run and its replay load the same bytes.
// Choices of 0 leave every file valid.
void AddInputShapedFiles(host::MemoryFileSystem& files, const std::function<int(int)>& pick);

// Shows one model of the content (or of the input-shaped files) in `scene` and drives it as a
// host does: shadows, blends and layers of its animations, the upper/lower split, reverse play,
// speeds, the events it raises. `pick(n)` is the run's choice of one of n.
void ShowMeshContent(world::IScene* scene, const std::function<int(int)>& pick);

}  // namespace quor::test
