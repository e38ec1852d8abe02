/*
 * Reads and writes the engine's options by numeric id, with float as the common type. Switches
 * travel as 1 or 0 and whole numbers are rounded on the way in. Most writes just replace a field
 * that readers look up later, but the two message options are also pushed into the message log at
 * once. The shadow-map size is the one option whose value can be refused.
 */
#include "engine/horde3d/base/EngineOptions.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"
#include "engine/horde3d/Modules.h"

#include <cmath>
#include <limits>

namespace Horde3D
{

namespace
{
// Nearest integer, halves to the even neighbour; out-of-range values saturate and NaN gives 0,
// so no float reaches an undefined conversion.
int toInt(float value)
{
    // NaN has to be caught first, since it fails both range comparisons below and would reach the
    // cast.
    if (std::isnan(value))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    float r = std::nearbyint(value);
    // The literal is not representable as a float and becomes 2147483648, one above the largest
    // int. The test therefore needs >=, and the largest float that gets past it is 2147483520.
    // Infinity saturates here as well.
    if (r >= 2147483647.f)
        return std::numeric_limits<int>::max();
    if (r <= -2147483648.f)
        return std::numeric_limits<int>::min();
    return int(r);
}

float fromBool(bool value)
{
    return value ? 1.f : 0.f;
}
} // namespace

float EngineOptions::getOption(int param) const
{
    switch (param)
    {
    case H3DOptions::MaxLogLevel:
        return float(maxLogLevel);
    case H3DOptions::MaxNumMessages:
        return float(maxNumMessages);
    case H3DOptions::TrilinearFiltering:
        return fromBool(trilinearFiltering);
    case H3DOptions::MaxAnisotropy:
        return float(maxAnisotropy);
    case H3DOptions::SRGBLinearization:
        return fromBool(sRGBLinearization);
    case H3DOptions::LoadTextures:
        return fromBool(loadTextures);
    case H3DOptions::FastAnimation:
        return fromBool(fastAnimation);
    case H3DOptions::ShadowMapSize:
        return float(shadowMapSize);
    case H3DOptions::SampleCount:
        return float(sampleCount);
    case H3DOptions::WireframeMode:
        return fromBool(wireframeMode);
    case H3DOptions::DebugViewMode:
        return fromBool(debugViewMode);
    case H3DOptions::DumpFailedShaders:
        return fromBool(dumpFailedShaders);
    case H3DOptions::GatherTimeStats:
        return fromBool(gatherTimeStats);
    case H3DOptions::SkipTopMipLevels:
        return float(skipTopMipLevels);
    case H3DOptions::NoDepthCompare:
        return fromBool(noDepthCompare);
    default:
        reportApiError("Invalid param for h3dGetOption");
        return std::numeric_limits<float>::quiet_NaN();
    }
}

bool EngineOptions::setOption(int param, float value)
{
    int size;
    switch (param)
    {
    case H3DOptions::MaxLogLevel:
        maxLogLevel = toInt(value);
        // The log keeps its own copy of the limit, so storing the field alone would change nothing
        // there. A level of 2 keeps errors and warnings and drops levels 3 and 4.
        Modules::messageLog().setMaxLevel(maxLogLevel);
        return true;
    case H3DOptions::MaxNumMessages:
        maxNumMessages = toInt(value);
        Modules::messageLog().setCapacity(maxNumMessages);
        return true;
    case H3DOptions::TrilinearFiltering:
        // Anything but zero switches on, without rounding: 0.4 counts as true here, although toInt
        // would make it 0. NaN also counts as true.
        trilinearFiltering = value != 0;
        return true;
    case H3DOptions::MaxAnisotropy:
        maxAnisotropy = toInt(value);
        return true;
    case H3DOptions::SRGBLinearization:
        sRGBLinearization = value != 0;
        return true;
    case H3DOptions::LoadTextures:
        loadTextures = value != 0;
        return true;
    case H3DOptions::FastAnimation:
        fastAnimation = value != 0;
        return true;
    case H3DOptions::ShadowMapSize:
        size = toInt(value);
        // Setting the current size again succeeds without a change.
        if (size == shadowMapSize)
            return true;
        // The test works on the rounded value, so 512.4 is accepted as 512. 1000 is refused and
        // the old size stays, as does NaN, which toInt turns into 0.
        if (size != 128 && size != 256 && size != 512 && size != 1024 && size != 2048)
            return false;
        shadowMapSize = size;
        return true;
    case H3DOptions::SampleCount:
        sampleCount = toInt(value);
        return true;
    case H3DOptions::WireframeMode:
        wireframeMode = value != 0;
        return true;
    case H3DOptions::DebugViewMode:
        debugViewMode = value != 0;
        return true;
    case H3DOptions::DumpFailedShaders:
        dumpFailedShaders = value != 0;
        return true;
    case H3DOptions::GatherTimeStats:
        gatherTimeStats = value != 0;
        return true;
    case H3DOptions::SkipTopMipLevels:
        skipTopMipLevels = toInt(value);
        return true;
    case H3DOptions::NoDepthCompare:
        noDepthCompare = value != 0;
        return true;
    default:
        reportApiError("Invalid param for h3dSetOption");
        return false;
    }
}

} // namespace Horde3D
