#pragma once

#include "engine/core/VectorMath.h"

#include <string>

namespace Tesk
{
class cRenderNodeLight;
class cRenderWorld;
struct sJsonNode;
} // namespace Tesk

// The lighting and post-processing mood of a scene, read from an ".env" file by the level library
// (cLevelLibrary::getEnvironment), which owns and keeps every environment it read. Never changed
// after it is read. Main thread only.
struct sEnvironment
{
    std::string name;
    float sunAltitude = 90.0f; // degrees
    float sunAzimuth = 0.0f;   // degrees
    Tesk::float3 sunColor{1.0f, 1.0f, 1.0f};
    float fogDistance = 100.0f; // world units at which the fog is full; 0 or less: no fog
    float fogCurvePow = 1.0f;
    Tesk::float3 fogColor{1.0f, 1.0f, 1.0f};
    Tesk::float3 ambientBottomColor;
    Tesk::float3 ambientTopColor;
    float ambientVarianceX = 0.0f;
    float ambientVarianceZ = 0.0f;
    std::string reflectionMap; // texture name
    std::string skydomeMesh;   // model name
    float bloomThreshold = 1.0f;
    float bloomOffset = 0.0f;
    float bloomGreyscale = 0.0f;
    Tesk::float3 finalColor;
    float finalScale = 1.0f;
    std::string vignetteFilename; // texture name

    // Fills the record from a parsed ".env" object; members that are absent read as 0, "" or black,
    // except the fog fields, which keep their values when the file has no "fog" object.
    void read(const Tesk::sJsonNode* root);

    // Makes the sun light in the render world (the caller owns it) and writes the environment's
    // values into the shared materials "renderWorldGlobal.material", "postBloom.material" and
    // "postFinal.material": the last environment applied sets the look of every render world.
    Tesk::cRenderNodeLight* apply(Tesk::cRenderWorld* renderWorld) const;

    // The "fogDensity" uniform's first value: 1 / fogDistance, or 0 (no fog) for a distance that
    // is 0, negative or not finite.
    float fogDensity() const;
};

// A colour text read as one hexadecimal number ("%x": an optional 0x, no number sign): red from
// bits 16-23, green 8-15, blue 0-7, each / 255; black for a text that does not start with a
// hexadecimal digit.
Tesk::float3 parseHexColor(const char* text);
