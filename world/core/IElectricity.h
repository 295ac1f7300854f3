#pragma once

namespace quor::world {

// The host's face of a 2D map's lightning bolt (IScene::CreateElectricity): a band of a width
// between two points in map pixels. The scene does not list a bolt the host makes: the host
// draws it each frame with the view offset and deletes it, before the world shuts down. The
// slot order is the host's.
class IElectricity {
public:
    virtual ~IElectricity() = default;                                                  // 0
    // Four floats: left, top, right, bottom of the bounds.
    virtual void GetRect(float* rect) = 0;                                              // 1
    // The bounds follow at the next SetEndpoints.
    virtual void SetWidth(float width) = 0;                                             // 2
    virtual float GetWidth() = 0;                                                       // 3
    virtual void SetEndpoints(float startX, float startY, float endX, float endY) = 0;  // 4
    // Four floats: start x, start y, end x, end y.
    virtual void GetEndpoints(float* out) = 0;                                          // 5
    virtual void SetColor(float r, float g, float b, float a) = 0;                     // 6
    // Four floats.
    virtual void GetColor(float* out) = 0;                                              // 7
    virtual void SetGlowStrength(float value) = 0;                                      // 8
    virtual float GetGlowStrength() = 0;                                                // 9
    virtual void SetHeight(float value) = 0;                                            // 10
    virtual float GetHeight() = 0;                                                      // 11
    virtual void SetGlowFallOff(float value) = 0;                                       // 12
    virtual float GetGlowFallOff() = 0;                                                 // 13
    virtual void SetSpeed(float value) = 0;                                             // 14
    virtual float GetSpeed() = 0;                                                       // 15
    virtual void SetSampleDist(float value) = 0;                                        // 16
    virtual float GetSampleDist() = 0;                                                  // 17
    virtual void SetAmbientGlow(float value) = 0;                                       // 18
    virtual float GetAmbientGlow() = 0;                                                 // 19
    virtual void SetAmbientGlowHeightScale(float value) = 0;                            // 20
    virtual float GetAmbientGlowHeightScale() = 0;                                      // 21
    virtual void SetVertNoise(float value) = 0;                                         // 22
    virtual float GetVertNoise() = 0;                                                   // 23
    // Draws the band shifted by the view offset (screen = map + offset) when its bounds meet
    // the viewport.
    virtual void Render(float offsetX, float offsetY) = 0;                              // 24
};

}  // namespace quor::world
