/*
 * Holds the settings of one fixed-function OpenGL light and sends them to a GL light slot. Create
 * sends the flagged colours, position, cone and attenuation and enables the slot. Update resends
 * the position and spot direction each draw, and ChangeSpotLight switches the cone on or off.
 * Every light joins a live set for its lifetime, and its destructor detaches it from scenes and
 * the scene list before deciding whether its Next chain goes with it. KytTraceLight also joins its
 * own live set, takes its position and spot direction from a trace camera, and is unhooked when
 * that camera goes.
 */
#include "scene/view/KytLight.h"

#include "scene/view/KytLiveSet.h"
#include "scene/view/KytScene.h"
#include "scene/view/KytScenes.h"

#include <GL/gl.h>

#include <algorithm>

namespace {
// Sent in place of any colour term whose Use flag is off, so that term contributes black.
const float kNoColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
}

KytLight::KytLight() : KytLight("Default") {}

// Every light is in the live set of lights from its first line to its last, so whoever keeps
// one across calls can ask whether the library let it go.
KytLight::KytLight(const char* name) : Name(name) { KytLiveSet<KytLight>::Add(this); }

KytLight::KytLight(const KytLight& other) : Name(other.Name) {
    KytLiveSet<KytLight>::Add(this);
    CopySettings(other);
}

KytLight& KytLight::operator=(const KytLight& other) {
    if (this != &other) {
        Name = other.Name;
        CopySettings(other);
    }
    return *this;
}

// When KytScenes::LightGoing returns true, the chain is cut before the delete, so the followers
// survive. Otherwise delete Next runs each follower's destructor in turn, down the whole chain.
KytLight::~KytLight() {
    KytLiveSet<KytLight>::Remove(this);
    // No scene, in a list or outside any, keeps lighting with it.
    KytScene::LightGoing(this);
    // A list's chain is the list's: the light leaves it, and its followers stay there. Out of
    // every list (a list going, or a chain of the host's), the rest of its chain goes with it.
    if (KytScenes::LightGoing(this))
        Next = nullptr;
    delete Next;
}

// Copies every setting except Name and Next, so a copy or an assigned light keeps its own place,
// or none, in a chain.
void KytLight::CopySettings(const KytLight& o) {
    Enabled = o.Enabled;
    UseAmbient = o.UseAmbient;
    std::copy(o.Ambient, o.Ambient + 4, Ambient);
    UseDiffuse = o.UseDiffuse;
    std::copy(o.Diffuse, o.Diffuse + 4, Diffuse);
    UseSpecular = o.UseSpecular;
    std::copy(o.Specular, o.Specular + 4, Specular);
    UseAlpha = o.UseAlpha;
    Alpha = o.Alpha;
    UsePosition = o.UsePosition;
    std::copy(o.Position, o.Position + 4, Position);
    UseSpotDirection = o.UseSpotDirection;
    std::copy(o.SpotDirection, o.SpotDirection + 3, SpotDirection);
    UseSpot = o.UseSpot;
    SpotExponent = o.SpotExponent;
    SpotCutoff = o.SpotCutoff;
    UseAttenuation = o.UseAttenuation;
    ConstantAttenuation = o.ConstantAttenuation;
    LinearAttenuation = o.LinearAttenuation;
    QuadraticAttenuation = o.QuadraticAttenuation;
    UpdateEachDraw = o.UpdateEachDraw;
}

void KytLight::Create(unsigned int lightId) {
    // Create writes the effective alpha into the fourth entry of all three colour members, not
    // only into what it sends. With UseAlpha off, those entries become 1.
    const float alpha = UseAlpha ? Alpha : 1.0f;
    Ambient[3] = Diffuse[3] = Specular[3] = alpha;
    glLightfv(lightId, GL_AMBIENT, UseAmbient ? Ambient : kNoColour);
    glLightfv(lightId, GL_DIFFUSE, UseDiffuse ? Diffuse : kNoColour);
    glLightfv(lightId, GL_SPECULAR, UseSpecular ? Specular : kNoColour);
    // GL transforms the position by the modelview matrix current at this call, so the matrix in
    // place when Create runs decides where the light sits.
    if (UsePosition) glLightfv(lightId, GL_POSITION, Position);
    if (UseSpot) {
        glLightf(lightId, GL_SPOT_EXPONENT, SpotExponent);
        glLightf(lightId, GL_SPOT_CUTOFF, SpotCutoff);
        // A direction means nothing without a cone.
        if (UseSpotDirection) glLightfv(lightId, GL_SPOT_DIRECTION, SpotDirection);
    }
    if (UseAttenuation) {
        glLightf(lightId, GL_CONSTANT_ATTENUATION, ConstantAttenuation);
        glLightf(lightId, GL_LINEAR_ATTENUATION, LinearAttenuation);
        glLightf(lightId, GL_QUADRATIC_ATTENUATION, QuadraticAttenuation);
    }
    if (Enabled) glEnable(lightId);
}

void KytLight::ChangeSpotLight(unsigned int lightId) {
    // With the spot off, the exponent and cutoff go back to GL's defaults of 0 and 180, which
    // makes the light shine in every direction.
    glLightf(lightId, GL_SPOT_EXPONENT, UseSpot ? SpotExponent : 0.0f);
    glLightf(lightId, GL_SPOT_CUTOFF, UseSpot ? SpotCutoff : 180.0f);
}

// Sends the position and spot direction whatever their Use flags are. Lights with UpdateEachDraw
// set rely on this to follow a moving frame.
void KytLight::Update(unsigned int lightId) {
    glLightfv(lightId, GL_POSITION, Position);
    glLightfv(lightId, GL_SPOT_DIRECTION, SpotDirection);
}

void KytLight::SetAmbient(float r, float g, float b) {
    Ambient[0] = r;
    Ambient[1] = g;
    Ambient[2] = b;
    UseAmbient = true;
}

void KytLight::SetDiffuse(float r, float g, float b) {
    Diffuse[0] = r;
    Diffuse[1] = g;
    Diffuse[2] = b;
    UseDiffuse = true;
}

void KytLight::SetSpecular(float r, float g, float b) {
    Specular[0] = r;
    Specular[1] = g;
    Specular[2] = b;
    UseSpecular = true;
}

// Only x, y and z are copied. Position[3] keeps its value, 0 by default, which GL reads as a
// directional light.
void KytLight::SetPosition(const float position[3]) {
    std::copy(position, position + 3, Position);
    UsePosition = true;
}

void KytLight::SetSpotLigt(float exponent, float cutoff) {
    SpotExponent = exponent;
    SpotCutoff = cutoff;
    UseSpot = true;
}

void KytLight::SetSpotDirection(const float direction[3]) {
    std::copy(direction, direction + 3, SpotDirection);
    UseSpotDirection = true;
}

void KytLight::SetAttenuation(float constant, float linear, float quadratic) {
    ConstantAttenuation = constant;
    LinearAttenuation = linear;
    QuadraticAttenuation = quadratic;
    UseAttenuation = true;
}

void KytLight::SetAlpha(float alpha) {
    // Clears UseAlpha while storing the alpha, clamped to at most 1. Create therefore overwrites
    // the stored fourth entries with 1 unless UseAlpha is set again before it runs.
    UseAlpha = false;
    Alpha = alpha >= 1.0f ? 1.0f : alpha;
    Ambient[3] = Diffuse[3] = Specular[3] = Alpha;
}

// ---- KytTraceLight ---------------------------------------------------------------------------

KytTraceLight::KytTraceLight(KytTraceCamera* camera, const char* name)
    : KytLight(name), TraceCamera(camera) {
    // Without a camera the light keeps the base defaults. With one, it starts at the camera's eye
    // as a point light. The direction flag is set, but Create sends a direction only when UseSpot
    // is on. The exponent 0.5 and cutoff 42 are stored for when the spot is switched on.
    KytLiveSet<KytTraceLight>::Add(this);
    if (!camera) return;
    UseSpot = false;
    UseSpotDirection = true;
    UsePosition = true;
    FollowCamera();
    UpdateEachDraw = true;
    SpotExponent = 0.5f;
    SpotCutoff = 42.0f;
}

// The base copy constructor registers the new light in the light live set and copies its settings.
// The camera pointer is shared, not owned, so the copy is unhooked along with the source.
KytTraceLight::KytTraceLight(const KytTraceLight& other)
    : KytLight(other), TraceCamera(other.TraceCamera) {
    KytLiveSet<KytTraceLight>::Add(this);
}

// The defaulted operator runs KytLight::operator=, which leaves Next alone, and then copies the
// camera pointer.
KytTraceLight& KytTraceLight::operator=(const KytTraceLight& other) = default;

KytTraceLight::~KytTraceLight() { KytLiveSet<KytTraceLight>::Remove(this); }

void KytTraceLight::CameraGoing(const KytCamera* camera) {
    KytLiveSet<KytTraceLight>::ForEach([camera](KytTraceLight* light) {
        // The camera is compared as a KytCamera, so the call works whatever derived pointer the
        // caller holds. Each trace light riding that camera keeps its last position.
        if (light->TraceCamera && static_cast<const KytCamera*>(light->TraceCamera) == camera)
            light->Unhook();
    });
}

// Needs a non-null TraceCamera. A w of 1 makes a point light at the eye, and the spot points along
// the negated eye orientation.
void KytTraceLight::FollowCamera() {
    const WqVector3D& eye = TraceCamera->GetEyePosition();
    const WqVector3D& o = TraceCamera->GetEyeOrientation();
    Position[0] = static_cast<float>(eye.x);
    Position[1] = static_cast<float>(eye.y);
    Position[2] = static_cast<float>(eye.z);
    Position[3] = 1.0f;
    SpotDirection[0] = static_cast<float>(-o.x);
    SpotDirection[1] = static_cast<float>(-o.y);
    SpotDirection[2] = static_cast<float>(-o.z);
}

void KytTraceLight::Update(unsigned int lightId) {
    // Once unhooked, the light resends the position and direction it last took from the camera.
    if (TraceCamera) FollowCamera();
    KytLight::Update(lightId);
}

void KytTraceLight::Copy(KytLight* source) {
    // A null source changes nothing. Only the enable flag, the three colours with their flags, and
    // the alpha with its flag are taken.
    if (!source) return;
    Enabled = source->Enabled;
    UseAmbient = source->UseAmbient;
    std::copy(source->Ambient, source->Ambient + 4, Ambient);
    UseDiffuse = source->UseDiffuse;
    std::copy(source->Diffuse, source->Diffuse + 4, Diffuse);
    UseSpecular = source->UseSpecular;
    std::copy(source->Specular, source->Specular + 4, Specular);
    UseAlpha = source->UseAlpha;
    Alpha = source->Alpha;
}
