#pragma once
#include <cstdint>

namespace quor {
class AsyncData;
}
namespace quor::common {
class IXmlNode;
}
namespace quor::render {
class IUpperText;
class IWaterTechnique;
}

namespace quor::world {

class IScene;
class ISpaceObject;
class IVisibleObject;
class IModel;
class IFxBase;

// The module's world interface, published to the host as "IWorld_1.16". The slot order
// is the contract with the host: never reorder, only the operations' bodies change.
//
// Threads: frames are the host's main thread's, the thread that called Initialize. Update,
// Render and RenderPost here, and a scene's own Update, PrepareFrame and Render (IScene.h), run
// on that thread only, one frame at a time: the frame state is process-wide (the count of
// frames under way, the culling frustum every scene's objects are tested against), so two
// threads running frames, even of two scenes, race on it. Objects' transforms are set and read
// on that thread as well, between frames or from a tick object inside one.
//
// The asks of loading state may come from any host thread: IModel::IsLoading,
// IFxBase::GetPendingLoads, IScene::GetLoadingModelCount and GetLoadingModel. On the frames'
// thread they join what has landed first (below); on any other thread they join nothing and
// read the state as it stands (what is joined already, plus what is still outstanding), so a
// polling thread never writes what the frames read. Everything else is the frames' thread's.
//
// A model asked for asynchronously (IScene::CreateModel with a non-zero asyncValue) is a node of
// its scene from the call that returns it, as a model loaded at once whose content is still
// empty: listed, in the tree, and the host may join, move, hide, name, bind, parent, move to
// another scene or release it at once. It has no mesh, no natural children and no bones, its
// bounds are empty, it draws nothing, IsLoading answers 1, and what reads or changes the mesh
// answers as for a model without one. A loader thread reads and builds its content to one side;
// the content is joined on the frames' thread, under the scene's object lock, at the start of
// the scene's next frame or when the host asks the model's IsLoading on that thread, whichever
// comes first.
// The join changes nothing the host set (parent, children, transforms, visibility, names, bound
// tracks); the natural children take the model's hide flags. So the scene's own callbacks of a
// loaded model (its natural children made, its first animation started, its occluder entered)
// run on the frames' thread at the join, never on a loader thread. Its own extra files asked
// asynchronously meanwhile (AddMeshFile, LoadMaterialFile, LoadAnimationFile) wait behind its
// load and go to the loader at the join. A copy (CreateModelFromData, CloneObject) of a model
// still loading is made at once and takes its source's content when the source's joins,
// sharing its mesh as a copy of a loaded model does; a copy made in another scene than its
// source's, or whose source goes or moves to another scene first, loads the source's file
// itself and shares no mesh with it. A copy of a model whose load failed is refused with a log
// line. A file change (ChangeModelFile) or a move to another scene before the join stops the
// old load: the model shows the file asked for last, in the scene it is in.
//
// An effect asked for asynchronously takes its file's offset unless the host set its position
// meanwhile (turns, scales and parenting alone keep the offset), and keeps the short name the
// host gave it. What the host may do on a loader thread, in a completion callback, is in
// IAsyncLoader.h and AsyncData.h.
//
// A load record a scene hands out (the out argument of IScene::CreateModel and CreateFx) is the
// host's until it submits it or gives it back (Recycle), and it may keep it across calls. When
// the object it loads into or its scene goes first (released, destroyed, cleared, moved to
// another scene, its file changed, the scene destroyed), the record is voided, submitted or
// not: its Submit or Load (a host that is its own loader) then does nothing, and Recycle frees
// it as before. A host running a record's Load itself does not let its object go meanwhile.
class IWorld {
public:
    virtual AsyncData* CreateSoundData(void* result, const char* path, int a, int b) = 0;
    virtual void SetMaskMarkMode(std::uint8_t mode) = 0;
    virtual bool Initialize(int fxDivisor) = 0;
    virtual void Print2DScenes() = 0;
    virtual void Print3DScenes() = 0;
    virtual IScene* CreateScene(const char* fileName, int a, int b, int c) = 0;
    virtual void DestroyScene(IScene* scene) = 0;
    virtual bool SetActiveScene(IScene* scene) = 0;
    virtual IScene* GetCurrentScene() = 0;
    virtual int GetSceneCount() = 0;
    virtual IScene* GetScene(unsigned index) = 0;
    virtual void Reserved(int a, int b, int c) = 0;
    virtual void SetFxDivisor(int n) = 0;
    virtual void Update() = 0;
    virtual void Render() = 0;
    virtual void RenderPost() = 0;
    virtual void WriteMemoryReport(common::IXmlNode* node, unsigned flags) = 0;
    virtual IVisibleObject* AsVisibleObject(ISpaceObject* object) = 0;
    virtual IModel* AsModel(ISpaceObject* object) = 0;
    virtual IFxBase* AsFxBase(ISpaceObject* object) = 0;
    virtual bool SetResourceCacheEnabled(bool enabled) = 0;
    virtual float GetParticleFactor() = 0;
    virtual void SetParticleFactor(float factor) = 0;
    virtual void SetOption(int index, int value) = 0;
    virtual void SetModelTechniqueParams(float a, float b, float c, float d) = 0;
    virtual void SetModelTechniqueScalar(float value) = 0;
    virtual render::IWaterTechnique* GetWaterTechnique(const char* name) = 0;
    // Names over objects. A text CreateNameText hands out (null when the name is taken) stays
    // valid until the host gives it to DestroyNameText or the world shuts down; a later
    // SetNameFont keeps every text, each drawn again in the new font when next shown, and the
    // labels that find texts by name go on finding them. A frame draws the texts shown since
    // the last one (200 at most), each from a cell of the font's page of its own: when the
    // page has fewer cells than that, the texts past its free cells wait for a later frame.
    virtual void SetNameFont(const char* face, int height, int greyscale, int extraWidth, int extraHeight,
                             int antialiased, int italic, int weight, int reserved) = 0;
    // The text lives until DestroyNameText or the world's end: a new name font keeps it and
    // draws it again in that font.
    virtual render::IUpperText* CreateNameText(const char* name) = 0;
    virtual bool DestroyNameText(render::IUpperText* text) = 0;
    virtual void ClearNameDrawList() = 0;
    virtual bool IsObjectIdRegistered(unsigned id) = 0;
    virtual void RenderUpperTexts() = 0;
    virtual int GetOption(int index) = 0;

protected:
    ~IWorld() = default;
};

}  // namespace quor::world
