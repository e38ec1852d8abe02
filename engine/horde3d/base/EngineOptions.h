#pragma once

namespace Horde3D
{

// The engine's option record (h3dGetOption / h3dSetOption). Readers take the current value at
// the moment of use. Main thread only.
class EngineOptions
{
public:
    // The value of option id (switches read 1 or 0); an unknown id reports
    // "Invalid param for h3dGetOption" and gives NaN.
    float getOption(int param) const;
    // Sets option id; an unknown id reports "Invalid param for h3dSetOption" and gives false.
    // The shadow-map size accepts only 128, 256, 512, 1024 and 2048 (h3dSetOption also asks the
    // device for depth textures and has a running renderer rebuild its shadow map).
    bool setOption(int param, float value);

    int maxLogLevel = 4;
    int maxNumMessages = 512;
    bool trilinearFiltering = true;
    int maxAnisotropy = 1;
    bool sRGBLinearization = false;
    bool loadTextures = true;
    bool fastAnimation = true;
    int shadowMapSize = 1024;
    int sampleCount = 0;
    bool wireframeMode = false;
    bool debugViewMode = false;
    bool dumpFailedShaders = false;
    bool gatherTimeStats = true;
    int skipTopMipLevels = 0;
    bool noDepthCompare = false;
};

} // namespace Horde3D
