/*
 * Holds the numbers and conversions that the wrappers need between their own types and the plain
 * ids, degrees and float pointers of the scene graph.
 */
#pragma once

// Node parameter ids and small helpers shared by the render-node wrappers.

#include "engine/core/VectorMath.h"

#include <cstring>

namespace Tesk
{
namespace render_node
{
inline const float kDegToRad = 0.017453292f;
// Slightly above 180 / pi, so an angle converted to radians and back may differ in its last digit.
inline const float kRadToDeg = 57.295784f;

// Camera, light, model and mesh parameter ids.
enum : int
{
    kNodeNameStr = 1,
    kModelGeoResI = 200,
    kMeshMatResI = 300,
    kLightRadiusF = 501,
    kLightFovF = 503,
    kLightColorF3 = 504,
    kLightShadowMapCountI = 506,
    kLightShadowSplitLambdaF = 507,
    kLightShadowMapBiasF = 508,
    kLightSnapShadowI = 511,
    kCamPipeResI = 600,
    kCamOutTexResI = 601,
    kCamLeftPlaneF = 602,
    kCamRightPlaneF = 603,
    kCamBottomPlaneF = 604,
    kCamTopPlaneF = 605,
    kCamNearPlaneF = 606,
    kCamFarPlaneF = 607,
    kCamViewportXI = 608,
    kCamViewportYI = 609,
    kCamViewportWidthI = 610,
    kCamViewportHeightI = 611,
    kCamOrthoI = 612,
    kPyroEmittingI = 11001,
    kPyroHasParticlesI = 11003,
    kPyroEndlessI = 11004,
    kPyroEmitterFactorF = 11005,
    kPyroEmitterDirF3 = 11006,
    kPyroAirVectorF3 = 11007,
};

// Reads 16 floats, so m must not be null. The result is a copy and stays valid when the source
// matrix changes.
inline float4x4 toMatrix(const float* m)
{
    float4x4 out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
}

// A null pointer means that the caller does not want this value.
inline void setOutput(float* out, float value)
{
    if (out != nullptr)
        *out = value;
}

} // namespace render_node
} // namespace Tesk
