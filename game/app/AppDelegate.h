#pragma once

#include <string>

// What the device model decides at launch.
struct sDeviceDefaults
{
    int detailLevel = 2; // 0 low, 1 medium, 2 high
    float contentScaleCap = 2.0f;
    double frameInterval = 1.0 / 60.0; // seconds
};

// The launch tables by hardware model name (such as "iPhone4,1"); models not named in them get
// detail 2, cap 2.0 and 1/60 s. The model is the setting "device_model".
sDeviceDefaults deviceDefaultsFor(const std::string& model);

// The command line of pexaro.
struct sCommandLine
{
    bool help = false;
    int frames = -1;
    std::string screenshot;
    std::string inputScript;
    std::string dataFolder;
    double fixedFrameTime = 0.0;
    std::string error; // set when the line cannot be used
};
sCommandLine parseCommandLine(int argc, const char* const* argv);
const char* commandLineUsage();

// The whole program: settings, window, application, frame loop, shutdown. Returns the exit code:
// 2 for a data folder or input file named on the command line that cannot be used (checked before
// anything is written), 1 when the data folder or the GL view is missing.
int runPexaro(const sCommandLine& options, const std::string& defaultDataFolder);
