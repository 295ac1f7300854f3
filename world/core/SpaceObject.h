#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "world/core/Align16.h"
#include "world/core/ISpaceObject.h"
#include "world/core/ObjectOwner.h"
#include "world/core/TransformStore.h"
#include "world/core/math/Matrix.h"
#include "world/core/math/Quaternion.h"
#include "world/core/math/Vector.h"

namespace quor::world {

class TrackBase;

// The transform a track binding rebases on: taken when a track is bound without a fade running.
struct TrackBaseSnapshot {
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    std::uint32_t flags = 0;
};

// Base of every object placed in a scene: a local transform relative to the parent, cached
// world and inverse-world matrices, ordinary children and attachments (dependants that also
// follow visibility), and the seam through which a bound track drives the transform.
//
// Hierarchy changes run inside the owning scene's object lock, because the scene's render and
// loader threads walk the lists; transforms change on the main thread only, except while a
// loader thread still has work on the object (see BeginLoaderWork).
class SpaceObject : public ISpaceObject, public Align16 {
public:
    SpaceObject();
    SpaceObject(const SpaceObject&) = delete;
    SpaceObject& operator=(const SpaceObject&) = delete;

    // --- ISpaceObject, in slot order ---
    std::uint8_t GetStateByte() override { return m_stateByte; }
    void SetStateByte(std::uint8_t value) override { m_stateByte = value; }
    void SetPosition(const Vec3& position) override;
    const Vec3* GetPosition() override { return &m_transform->position; }
    void SetWorldPosition(const Vec3& position) override;
    void GetWorldPosition(Vec3& out) override;
    void SetRotation(const Matrix& rotation) override;
    const Matrix* GetRotation() override { return &m_transform->rotation; }
    void SetWorldRotation(const Matrix& rotation) override;
    void GetWorldRotation(Matrix& out) override;
    void SetScale(const Vec3& scale) override;
    const Vec3* GetScale() override { return &m_transform->scale; }
    void SetWorldScale(const Vec3& scale) override;
    void GetWorldScale(Vec3& out) override;
    bool HasWorldScale() override;
    bool IsMirrored() override;
    bool IsWorldMirrored() override;
    void SetPositionAndDirection(const Vec3& position, const Vec3& from, const Vec3& to) override;
    void SetLocalMatrix(const Matrix& m) override;
    void SetWorldMatrix(const Matrix& m) override;
    void ApplyMatrix(const Matrix& m) override;
    void MoveLocal(const Vec3& offset) override;
    void RotateLocalX(float angle) override;
    void RotateLocalY(float angle) override;
    void RotateLocalZ(float angle) override;
    void RotateAroundAxis(const Ray& axis, float angle) override;
    void Rotate(const Vec3& axis, float angle) override;
    void RotateAroundWorldAxis(const Ray& axis, float angle) override;
    void SetWorldMatrixElements(const float* elements12) override;
    Vec3& LocalToWorld(const Vec3& p, Vec3& out) override;
    Vec3& WorldToLocal(const Vec3& p, Vec3& out) override;
    Vec3& LocalToParent(const Vec3& p, Vec3& out) override;
    Vec3& ParentToLocal(const Vec3& p, Vec3& out) override;
    const Matrix& GetWorldMatrix() override;
    const Matrix& GetInverseWorldMatrix() override;
    void GetLocalMatrix(Matrix& out) override;
    void GetInverseLocalMatrix(Matrix& out) override;
    void GetRelativeMatrix(ISpaceObject* other, Matrix& out) override;
    bool BindTrack(ITrack* track, float blend, bool apply, std::uint16_t mode,
                   float start) override;
    ITrack* UnbindTrack(float blend) override;
    ITrack* GetTrack() override;
    void SetParent(ISpaceObject* parent) override;
    ISpaceObject* GetParent() override;
    bool AddChild(ISpaceObject* child, bool keepWorld) override;
    bool RemoveChild(ISpaceObject* child, bool keepWorld) override;
    int GetChildCount() override;
    ISpaceObject* GetChild(int index) override;
    void DetachChildren() override;
    void FlattenChildren() override;
    int GetObjectType() override { return 0; }
    bool IsTransformChanged() override { return m_transform->transformChanged != 0; }
    bool IsVisibleObject() override { return false; }
    void SetVisible(bool visible, bool recursive) override;
    IScene* GetScene() override;
    std::uint32_t GetId() override { return m_id; }
    ~SpaceObject() override;
    void Clear() override;
    bool AddAttachment(ISpaceObject* child, bool keepWorld) override;
    bool RemoveAttachment(ISpaceObject* child, bool keepWorld) override;
    bool IsVisible() override { return false; }
    int GetUserValue() override { return m_userValue; }
    void SetUserValue(int value) override { m_userValue = value; }
    void Update() override;
    // The host's slot: the object's scene is the one that lists it, so any other is refused with a
    // log line (a scene named here would not know the object and could go before it).
    void SetScene(IScene* scene) override;
    bool IsInScene(IScene* scene) override { return GetScene() == scene; }
    void SetHideFlags(bool, std::uint16_t, bool) override {}
    bool HasHideFlags(std::uint16_t) override { return true; }
    void DropBoundObject(ISpaceObject*) override {}
    void InvalidateTransform() override;

    // --- members other parts of the system use directly ---
    // The scene as the object model sees it (its lock, root and registries); SetScene sets it.
    ObjectOwner* GetOwner() const { return m_scene; }
    // A visible object moving to another owner leaves the level-of-detail groups of the one it left.
    void SetOwner(ObjectOwner* owner);
    // The scene that lists the object names itself its owner (refused while a loader has yet to
    // place the object, but on the loader's thread).
    void PlaceInScene(ObjectOwner* owner);
    // Enters the identifier for a link that resolves the object by it (a picture's, a name's)
    // when no scene has: a node of an effect's tree. The destructor takes it out again.
    void EnterIdForLinks();
    // Decomposes m into position, rotation and scale; has-scale follows whether the scale
    // differs from (1, 1, 1) by 1e-4 or more. Rebases a bound track.
    void SetTransformFromMatrix(const Matrix& m);
    // Hangs the object under a scene's root (null: out of any tree).
    void SetRootNode(SpaceObject* root);
    SpaceObject* GetRootNode() const { return m_rootNode; }
    // True when `ancestor` is on this object's parent chain (the object itself is not).
    bool IsDescendantOf(const SpaceObject* ancestor) const;
    // The axis line (origin and direction) taken from world space into this object's parent
    // space.
    void WorldToParentSpace(const Ray& worldAxis, Ray& out);

    // The model that holds this object at one of its sockets or bones (null: none). The binding
    // lasts while that model is the parent: every change of the parent link (a release or
    // destroy, a move to another scene, an unparenting, a rebinding) drops it from the model's
    // bound list in LinkParent, and a model that goes clears the link of everything it holds.
    SpaceObject* GetCarrier() const { return m_carrier; }
    // Set by the carrier as it records the binding, cleared as it drops it.
    void SetCarrier(SpaceObject* carrier) { m_carrier = carrier; }

    // The raw parent link (the root node included, unlike GetParent).
    SpaceObject* Parent() const { return m_parent; }
    bool IsAttachment() const { return m_isAttachment != 0; }
    const std::vector<SpaceObject*>& Children() const { return m_children; }
    const std::vector<SpaceObject*>& Attachments() const { return m_attachments; }
    bool HasScale() const { return m_transform->hasScale != 0; }
    // Unlinks the whole tree below this object without moving anything: every attachment and
    // child (recursively) loses its parent link and attachment flag, and the lists empty. The
    // scene does this before it frees its objects list by list.
    void ForgetTree();
    // Cleared by the scene's lists at the end of each frame.
    void ClearTransformChanged() { m_transform->transformChanged = 0; }
    // Marked by an invalidation and not recomputed since. A block is recomputed only after its
    // parent's, so nothing below a marked block has been recomputed either: an invalidation
    // walk from here would find every block below already marked.
    bool IsTransformMarked() const {
        return m_transform->transformChanged != 0 &&
               (m_transform->valid & (TransformBlock::kWorld | TransformBlock::kInverse)) == 0;
    }
    // The object's block in the transform store: its address never changes while the object
    // lives. Subclasses keep the valid bits of their world-derived caches in it.
    TransformBlock* GetTransformBlock() const { return m_transform; }

    // --- track binding (world/core/track/SpaceObjectTrack.cpp) ---
    void DropFadingTrack();
    void ApplyBoundTrack();
    void ApplyTrackChannels();
    bool UpdateCrossFade();
    // Puts a running cross-fade on a timer another clock drives: the next update blends with
    // `remaining` of `total` ms left; a remaining time at or below 0 ends the fade at once.
    // False (nothing changes) when no cross-fade runs.
    bool DriveCrossFade(float total, float remaining);
    TrackBase* GetBoundTrack() const { return m_boundTrack; }
    TrackBase* GetFadingTrack() const { return m_fadingTrack; }
    std::uint16_t GetBindMode() const { return m_bindMode; }
    // The transform a bound track rebases on; made with its initial values on first use.
    TrackBaseSnapshot& BaseSnapshot();

    // The process-wide identifier counter; the next object gets the value after this one.
    static std::uint32_t LastIssuedId();

    // --- work a loader thread still has on the object ---
    // A mesh a loader thread adds to a model counts until the bounds it brings are published.
    // The loader does that work under the owner's object lock, and meanwhile every host call
    // that reads or changes what the loader touches (transforms, world caches, hierarchy, hide
    // flags, track bindings) takes the same lock; with no such work they cost one atomic load.
    // Begin comes from the host's thread; each end runs under the owner's lock, as the last
    // change of the work it ends.
    // False (nothing counted) without an owner.
    bool BeginLoaderWork(ObjectOwner* owner);
    void EndLoaderWork() { m_loaderWork.fetch_sub(kOneLoad, std::memory_order_release); }
    bool HasLoaderWork() const { return m_loaderWork.load(std::memory_order_acquire) != 0; }
    // The lock the loader's work runs under follows the object to another owner.
    void SetLoaderOwner(ObjectOwner* owner) { m_loaderOwner.store(owner, std::memory_order_release); }
    // How relinks that keep the world place turn the object's local frame, from the call that
    // starts noting (a direction in the local frame of then, times it, is the same direction
    // in the local frame of now). Content that brings a place of its own later (an effect's
    // file offset) lands where it would have, had it been there from the start. Null when not
    // noting; starting again keeps what is noted.
    void NoteKeptWorldTurns(bool on);
    const Matrix* KeptWorldTurns() const { return m_keptWorldTurns.get(); }
    // Marks the calling thread as doing a loader's work for the length of the scope: reads of
    // world caches there use the object's own block, which the host's copies never are.
    class LoaderThreadScope {
    public:
        LoaderThreadScope();
        ~LoaderThreadScope();
        LoaderThreadScope(const LoaderThreadScope&) = delete;
        LoaderThreadScope& operator=(const LoaderThreadScope&) = delete;
        static bool Active();
    };

protected:
    // Holds the lock of the owner the loader works under for the length of a host's call,
    // while the object has loader work; otherwise takes nothing.
    class LoaderWorkGuard {
    public:
        explicit LoaderWorkGuard(const SpaceObject& object) {
            if (__builtin_expect(object.HasLoaderWork(), 0)) Enter(object);
        }
        // A read of what the loader's placement writes (scene, parent, children): a host's waits
        // for the placement; the loader's own, inside its work, does not, as the host may hold
        // the lock while it waits for that work.
        struct PlacementRead {};
        LoaderWorkGuard(const SpaceObject& object, PlacementRead) {
            if (__builtin_expect(object.HasLoaderWork(), 0) && !LoaderThreadScope::Active()) Enter(object);
        }
        ~LoaderWorkGuard();
        LoaderWorkGuard(const LoaderWorkGuard&) = delete;
        LoaderWorkGuard& operator=(const LoaderWorkGuard&) = delete;

    private:
        void Enter(const SpaceObject& object);
        ObjectLock* m_lock = nullptr;  // guard: lent (the owner's lock, for the guard's scope)
    };

    // Sets the parent link alone, entering none of the parent's lists: for owners that keep
    // their children in a list of their own (effect trees). The object still leaves any list of
    // the parent it had: a host may have hung an effect's node under its own effect parent,
    // which then names it twice, and the node's owner unlinks it this way as it lets it go.
    void LinkParentOnly(SpaceObject* parent);
    // Runs after every transform setter: a bound track continues from where the object now
    // stands, unless a cross-fade is being set up.
    void RebaseTrack();
    // The position written without applying a bound track (which advances it): for content
    // that lands under a track the host bound, whose play the landing must not move on.
    void SetPositionLeavingTrack(const Vec3& position);

private:
    static SpaceObject* FromInterface(ISpaceObject* object);
    // The root node an object must share with this one to be adopted by it.
    bool SharesRootWith(const SpaceObject* child) const;
    // Common refusal checks of AddChild and AddAttachment; the attachment test only for
    // ordinary children.
    bool CanAdopt(const SpaceObject* child) const;
    // AddChild and AddAttachment.
    bool Join(SpaceObject* child, bool keepWorld, bool asAttachment);
    // Takes the child out of whichever list of its parent holds it; nothing else changes.
    void LeaveParentList();
    // Puts a child that has just left its old parent under this one.
    void Adopt(SpaceObject* child, bool keepWorld, bool asAttachment, const Matrix& childWorld);
    // Takes an accepted child from its old parent and adopts it (world matrix read first).
    void MoveUnder(SpaceObject* child, bool keepWorld, bool asAttachment);
    // RemoveChild and RemoveAttachment: the child must sit in the named list of this object.
    bool Remove(ISpaceObject* childObject, bool keepWorld, bool fromAttachments);
    // Hands every child to the grandparent, to `fallbackRoot` when there is no parent, or
    // leaves it parentless when there is neither, each keeping its world transform.
    void ReleaseChildren(SpaceObject* fallbackRoot);
    // Local matrix built straight into `out` (scale only when has scale is set).
    void BuildLocalMatrix(Matrix& out) const;
    // Sets the parent object and the parent link of the block together; a binding to a carrier
    // that is no longer the parent goes.
    void LinkParent(SpaceObject* parent);
    // Drops the fading track and leaves the object on its bound track.
    void EndCrossFade();
    // A relink kept the world place: the local frame turned from the old parent's world to the
    // new one's (identity for none).
    void TurnKeptWorldFrame(const Matrix& oldParentWorld, const Matrix& newParentWorld);
    static Matrix ParentWorld(const SpaceObject* parent);

    // The first cache line holds what the invalidation walk reads (the table pointer, the
    // block and the two lists); the transform itself lives in the block.
    TransformBlock* m_transform;  // guard: owned (a block of the store, given back in the destructor)
    std::vector<SpaceObject*> m_children;  // guard: drops (a child leaves by LinkParent on every way out)
    std::vector<SpaceObject*> m_attachments;  // guard: drops (as m_children)
    // guard: drops (LinkParent, and the parent's way out unlinks its children)
    SpaceObject* m_parent = nullptr;
    std::uint8_t m_stateByte = 0;
    std::uint8_t m_applyFlag = 0;
    std::uint16_t m_bindMode = 0;
    // Guard: outlives; the scene's root, which the scene frees after every object of its tree.
    SpaceObject* m_rootNode = nullptr;
    std::uint32_t m_isAttachment = 0;
    std::uint32_t m_id = 0;
    // Guard: outlives; the scene frees or hands on (a move) its objects before it goes.
    ObjectOwner* m_scene = nullptr;
    int m_userValue = 0;
    std::uint16_t m_fadingBindMode = 0;
    float m_blendTotal = 0.0f;
    float m_blendRemaining = 0.0f;
    // Guard: drops; a track played here is marked in use; its release then waits for this object to
    // let it go (the registry frees it at the unbind).
    TrackBase* m_fadingTrack = nullptr;
    TrackBase* m_boundTrack = nullptr;  // guard: drops (as m_fadingTrack)
    // Made when a track is first bound (nothing reads it before).
    std::unique_ptr<TrackBaseSnapshot> m_baseSnapshot;
    // The carrier's bound list holds this object: dropped from it by LinkParent, cleared by the
    // carrier when it drops the binding or goes itself (see GetCarrier).
    SpaceObject* m_carrier = nullptr;  // guard: drops
    // A count of loads adding to the object.
    static constexpr std::uint32_t kOneLoad = 1;
    std::atomic<std::uint32_t> m_loaderWork{0};
    // Set by EnterIdForLinks, on the frames' thread. Only such an object, of those no scene
    // lists, takes the identifier map's lock as it goes: the trees loads build to one side are
    // freed on loader threads without it.
    std::atomic<bool> m_idEnteredForLinks{false};
    // Whose object lock the loader's work runs under; a handle resolved at each guarded call
    // (the owner outlives the objects it holds).
    std::atomic<ObjectOwner*> m_loaderOwner{nullptr};  // guard: handle
    // What GetWorldMatrix and GetInverseWorldMatrix hand the host while a loader has work on
    // the object: the host keeps the reference and reads it after the call, while the loader's
    // placement rewrites the block, so the host gets copies only the host's calls write. Made
    // at the first such read, owned.
    struct HostCopies {
        Matrix world;
        Matrix inverse;
    };
    std::unique_ptr<HostCopies> m_hostCopies;
    // Made by NoteKeptWorldTurns(true), owned.
    std::unique_ptr<Matrix> m_keptWorldTurns;
};

}  // namespace quor::world
