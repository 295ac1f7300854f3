#pragma once
#include "world/core/ObjectLink.h"
#include "world/fx/Picture.h"

namespace quor::render {
class IRenderView;
}

namespace quor::world {

class Camera;
class SpaceObject;

// A picture that shows a model or effect of its scene and keeps it under its screen position:
// the object stands where the camera's ray through the picture meets the ground.
class Picture3D : public PictureBase {
public:
    explicit Picture3D(IScene* owner);

    // Holds the object (a model or an effect, linked as the scene links it) and follows it with
    // the camera. False, with nothing held, for null or another kind of object.
    bool AttachTo(const ObjectLink& link, Camera* camera);
    void SetAttachTarget(Camera* camera);
    Camera* GetAttachTarget() const { return m_camera; }
    // Forgets the attached object (the scene releases it), its own scene drawing back on.
    void Unlink();
    // The shown object; null once another scene whose object it was has let it go.
    SpaceObject* AttachedObject() { return m_object.Get(); }
    // Whether the picture was given this object (compared, never read).
    bool WasGiven(const SpaceObject* object) const { return !m_object.IsEmpty() && m_object.Stored() == object; }
    int FollowMode() const { return m_followMode; }
    // The flag the entity reader clears: the placement is refreshed on the next frame.
    void SetPlacementRefresh(std::uint8_t value) { m_placementRefresh = value; }

    void SetLocalRotation(float degrees) override { Rotate(degrees); }
    void SetLocalScale(float x, float y) override;
    void Rotate(float degrees) override;
    bool CreateShadow(const PicPoint* size) override;
    int GetPictureType() override { return 1; }
    IModel* GetAttachedModel() override;
    IFxBase* GetAttachedEffect() override;
    ISpaceObject* GetAttachedSpaceObject() override;
    common::SharedString GetTextureName() override;
    // The shown object's short name ("" without one); SetName renames the object.
    const char* GetName() override;
    void SetName(const char* name) override;
    void SetHeightOffset(float offset) override { m_heightOffset = offset; }
    bool HasHeightOffset() override { return m_heightOffset > 0.0f; }
    float GetHeightOffset() override { return m_heightOffset; }
    // Becomes the alpha of every sub-mesh of the shown model that has a material.
    void SetAttachedAlpha(float alpha) override;
    void SetSnapshotMode(bool on) override;
    void SetFollowTarget(int mode) override;
    bool IsSnapshotMode() override { return m_snapshot; }
    void UpdatePlacement() override;
    void Render(bool draw, bool drawShadow) override;
    void MarkDirty(bool moved) override;
    bool Load(const char* path) override;
    void SetDisplayStateAll(std::uint8_t state) override;

    // Pictures in snapshot mode share one viewport-sized target; how many hold it.
    static int SharedTargetCount();
    // The snapshot's quad (null out of snapshot mode) and whether its model was rendered.
    render::IPrimitive* SnapshotPrimitive() const { return m_snapshotPrimitive; }
    bool SnapshotTaken() const { return m_snapshotTaken; }

protected:
    ~Picture3D() override;

private:
    void ReleaseSnapshot();
    // Clears the snapshot flags; a snapshot rendered and never copied no longer holds the
    // shared target.
    void ForgetSnapshot();
    // Whether the attached model is drawn by its scene's object pass (else by this picture).
    void SetOwnDrawing(bool on);
    bool TakeSnapshot();
    void CopySnapshot();
    // The rectangle (left, top, right, bottom) the snapshot is copied from and drawn over.
    void SnapshotRect(std::int32_t* rect) const;
    void DrawModel();
    void DropSharedTarget();
    bool TakeSharedTarget(int width, int height);

    // Guard: an object of the picture's scene leaves by the scene's way out, which unlinks the
    // picture (Scene2D::ForgetObject); another scene's is a handle resolved at each read.
    ObjectLink m_object;
    // Guard: drops; the scene's active camera; the scene's DestroyObject of a camera re-aims its
    // followers (every Picture3D it made, in its tree or not) before the camera goes, and a clear
    // releases the pictures first.
    Camera* m_camera = nullptr;
    std::int32_t m_followMode = 0;
    float m_heightOffset = 0.0f;
    bool m_snapshot = false;
    bool m_snapshotTaken = false;
    bool m_snapshotCopied = false;
    render::IRenderView* m_view = nullptr;  // guard: owned (released with the picture)
    render::ITexture* m_snapshotTexture = nullptr;  // guard: owned (released with the picture)
    render::IPrimitive* m_snapshotPrimitive = nullptr;  // guard: owned (released with the picture)
    render::IEffect* m_snapshotEffect = nullptr;  // guard: owned (released with the picture)
    std::int32_t m_stored = 15;
    std::uint8_t m_placementRefresh = 0;
    float m_attachedAlpha = 1.0f;
};

}  // namespace quor::world
