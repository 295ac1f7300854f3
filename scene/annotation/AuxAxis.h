#pragma once
// Coordinate-axes glyph (three lines with labels and end cones) and the work-axis glyph, both
// owned and drawn by the contents that draw the part tree, at a link's placement.

#include "scene/view/KytContents.h"

class KytOgl;

class AuxAxis : public KytContents {
public:
    // Drawing starts off.
    AuxAxis(unsigned int id, float lineWidth);
    // Id, draw flag, width, colours, ends and cone sizes of `source`; no quadric, no context.
    explicit AuxAxis(const AuxAxis* source);
    AuxAxis(const AuxAxis&) = delete;
    AuxAxis& operator=(const AuxAxis&) = delete;
    ~AuxAxis() override;

    void Destroy() override;
    void Draw() override;
    virtual void SetSize(float length, float coneSize);

    using KytContents::Create;
    // Makes the context's label font when it has none, and a new quadric. The labels are
    // drawn with the font the context holds at each draw: Destroy or a new context drops it.
    void Create(KytOgl* ogl);
    void SetColor(float r, float g, float b);
    void SetAxisColor(int axis, const float* rgb);

    float LineWidth;
    float LineColor[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float AxisColors[3][4] = {{0.7f, 0, 0, 1}, {0, 0.7f, 0, 1}, {0, 0, 0.7f, 1}};
    float AxisEnds[3][3] = {};
    float ConeRadius = 0.0f;
    float ConeHeight = 0.0f;
    GLUquadricObj* Quadric = nullptr;  // guard: owned (freed by gluDeleteQuadric)
    // The context whose label font the glyph reads at each draw, not owned: set by Create from
    // the owner's scene (or, for the coordinate axes, at each draw), dropped by Destroy.
    KytOgl* Ogl = nullptr;  // guard: drops (~KytOgl lets every axis made on it go)
};

class AuxWorkAxis : public AuxAxis {
public:
    AuxWorkAxis(unsigned int id, float lineWidth) : AuxAxis(id, lineWidth) {}
    ~AuxWorkAxis() override;

    void Destroy() override;
    using AuxAxis::Create;
    void Create(KytScene* scene) override;
    void Draw() override;
    void SetSize(float length, float coneSize) override;

    float WorkPoints[6][3] = {};
    float WorkLength = 0.0f;
    GLUquadricObj* WorkQuadric = nullptr;  // guard: owned (freed by gluDeleteQuadric)
};
