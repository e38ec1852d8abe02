#pragma once

#include "engine/core/VectorMath.h"

namespace Tesk
{
class cRenderNodeCamera;
}

// One camera placement, read in one of two ways. Mode 0 orbits: `position` is the point looked at,
// the eye sits `distance` away from it, turned by `yaw` and tilted by `pitch` (degrees). Mode 1 looks
// at: `position` is the eye, looking at `target` with `up` above it. The default is a look-at pose
// from the origin along +z with a 60 degree field of view.
struct sCameraPose
{
    Tesk::float3 position;
    // Orbit only. Zero by default; the look-at mode never reads them.
    float distance = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    // Look-at only.
    Tesk::float3 target{0.0f, 0.0f, 1.0f};
    Tesk::float3 up{0.0f, 1.0f, 0.0f};
    float fov = 60.0f; // degrees
    int mode = 1;

    static constexpr int kOrbit = 0;
    static constexpr int kLookAt = 1;

    // Fills the orbit fields and switches to the orbit mode.
    void setOrbit(float x, float y, float z, float orbitDistance, float yawDegrees, float pitchDegrees);
    // Switches between kOrbit and kLookAt; any other value is ignored. The fields stay as they are.
    void setMode(int newMode);
    // This pose = from blended towards to by t (0 from, 1 to); yaw goes round by the shorter side.
    // False, with nothing written, when the two are of different modes.
    bool blend(const sCameraPose& from, const sCameraPose& to, float t);
    // Places the camera node (its relative matrix) and sets its field of view.
    void applyToNode(Tesk::cRenderNodeCamera& camera) const;
};

// Glides the camera from one pose to another with a slow start and a slow end. The owner calls
// advance once a frame and then applies getCurrent to its camera. A transition between poses of
// different modes cannot blend: the current pose switches mode at the start and otherwise stays
// where it was. Main thread only.
class cCameraBlender
{
public:
    // The current pose at once; any transition ends.
    void setPose(const sCameraPose& pose);
    // Glides from the current pose to `pose` over `seconds`. A duration of 0 or less leaves the
    // camera where it is (only its mode follows the new pose).
    void startTransition(const sCameraPose& pose, float seconds);
    void advance(float dt);

    // The farm world turns the settled camera by writing the current pose's yaw.
    sCameraPose& getCurrent() { return mCurrent; }
    const sCameraPose& getCurrent() const { return mCurrent; }
    // Seconds; the camera has settled once the elapsed time has reached the duration.
    float getElapsed() const { return mElapsed; }
    float getDuration() const { return mDuration; }

private:
    sCameraPose mCurrent;
    sCameraPose mFrom;
    sCameraPose mTo;
    float mElapsed = 0.0f;
    float mDuration = 0.0f;
};
