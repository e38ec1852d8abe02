#include "game/worlds/cCameraBlender.h"

#include "engine/render/cRenderNode.h"

#include <algorithm>
#include <cmath>

namespace
{

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

Tesk::float3 lerp(const Tesk::float3& a, const Tesk::float3& b, float t)
{
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}

// Quadratic up to half way, mirrored after it, so the glide starts and ends slowly and ends on
// exactly 1.
float easeInOut(float t)
{
    const float a = t * 2.0f;
    if (a < 1.0f)
        return a * a * 0.5f;
    return 1.0f - (2.0f - a) * (2.0f - a) * 0.5f;
}

} // namespace

void sCameraPose::setOrbit(float x, float y, float z, float orbitDistance, float yawDegrees, float pitchDegrees)
{
    position = {x, y, z};
    distance = orbitDistance;
    yaw = yawDegrees;
    pitch = pitchDegrees;
    mode = kOrbit;
}

void sCameraPose::setMode(int newMode)
{
    if (newMode == kOrbit || newMode == kLookAt)
        mode = newMode;
}

bool sCameraPose::blend(const sCameraPose& from, const sCameraPose& to, float t)
{
    if (from.mode != to.mode)
        return false;
    if (from.mode == kOrbit)
    {
        position = lerp(from.position, to.position, t);
        distance = lerp(from.distance, to.distance, t);
        // Both yaws into one turn, then the one behind gets a turn added, so the camera swings the
        // short way round (350 to 10 passes 360, not 180).
        float a = std::fmod(from.yaw, 360.0f);
        float b = std::fmod(to.yaw, 360.0f);
        if (a > b + 180.0f)
            b += 360.0f;
        else if (b > a + 180.0f)
            a += 360.0f;
        yaw = lerp(a, b, t);
        pitch = lerp(std::fmod(from.pitch, 360.0f), std::fmod(to.pitch, 360.0f), t);
    }
    else
    {
        position = lerp(from.position, to.position, t);
        target = lerp(from.target, to.target, t);
        // Not normalised: the look-at matrix normalises what it derives from it.
        up = lerp(from.up, to.up, t);
    }
    fov = lerp(from.fov, to.fov, t);
    mode = from.mode;
    return true;
}

void sCameraPose::applyToNode(Tesk::cRenderNodeCamera& camera) const
{
    const Tesk::float4x4 matrix = mode == kOrbit
                                      ? Tesk::makeOrbitMatrix(position.x, position.y, position.z, distance, yaw, pitch)
                                      : Tesk::makeLookAtMatrix(position, target, up);
    camera.setTransformMatrix(matrix.m);
    camera.setFov(fov);
}

void cCameraBlender::setPose(const sCameraPose& pose)
{
    mCurrent = pose;
    mElapsed = 0.0f;
    mDuration = 0.0f;
}

void cCameraBlender::startTransition(const sCameraPose& pose, float seconds)
{
    mFrom = mCurrent;
    mCurrent.setMode(pose.mode);
    mTo = pose;
    mElapsed = 0.0f;
    mDuration = seconds;
}

void cCameraBlender::advance(float dt)
{
    // Also covers a duration of 0 (or less, or not a number): nothing to divide by, nothing moves.
    if (!(mElapsed < mDuration))
        return;
    mElapsed = std::min(mDuration, mElapsed + dt);
    // Across modes blend writes nothing, so the current pose keeps its place for the whole glide.
    mCurrent.blend(mFrom, mTo, easeInOut(mElapsed / mDuration));
}
