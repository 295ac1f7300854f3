#pragma once
// A link's centre of mass: a sphere with a plumb line down to the ground plane.

#include "scene/annotation/AuxTarget.h"

class AuxCOM : public AuxTarget {
public:
    AuxCOM(unsigned int id = 0, KytLink* link = nullptr);
    explicit AuxCOM(const AuxCOM* source);
    AuxCOM(const AuxCOM& other);
    AuxCOM& operator=(const AuxCOM& other);
    ~AuxCOM() override;

    void Destroy() override;
    void Create(KytScene* scene) override;
    void Draw() override;
    void FitView(const KytViewPort* viewport) override;
    KytAuxContents* Duplicate() override;
    bool IsPickable() const override { return true; }

    // The world centre of mass of the link; false while it is not valid.
    bool GetCOM(WqVector3D& out);

    static void SetShow(bool show) { bShowCOM = show; }
    static bool IsShow() { return bShowCOM; }

    float Size = 0.0f;
    GLUquadricObj* Quadric = nullptr;  // guard: owned (freed by gluDeleteQuadric)

    static bool bShowCOM;
};

