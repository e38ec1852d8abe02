#pragma once

#include <cstdint>

namespace Horde3D
{

// A GPU timer of the statistics. The OpenGL ES 2 device has no timer queries: the time reads -1
// and beginning or ending a timed section does nothing.
class GpuTimer
{
public:
    GpuTimer() { reset(); }
    bool beginQuery(uint32_t frameID);
    void endQuery();
    void reset();
    float getTimeMS() const { return _time; }

private:
    float _time = -1.f;
};

// A millisecond stopwatch for the statistics. Reading a running timer adds the time since the
// last start or read to the elapsed time.
class StatTimer
{
public:
    void start();
    void stop();
    void reset();
    double getElapsedMS();
    bool isRunning() const { return _running; }

private:
    static double nowMS();

    double _startTime = 0;
    double _elapsed = 0;
    bool _running = false;
};

// The engine's statistics record (h3dGetStat). Main thread only.
class FrameStats
{
public:
    // The statistic's value; reset clears counters and restarts timers. An unknown id reports
    // "Invalid param for h3dGetStat" and gives NaN (h3dGetStat reads the memory figures, 109 and
    // 110, from the device).
    float getStat(int param, bool reset);
    // Adds value, rounded to the nearest integer, to a counter (ids 100-102); other ids are ignored.
    void incStat(int param, float value);
    // The timer behind ids 103 (frame), 104, 105 and 111, null for other ids.
    StatTimer* getTimer(int param);
    // The device timer behind ids 106-108, null for other ids.
    GpuTimer* getGpuTimer(int param);
    // Closes a frame: the frame time takes the frame timer's elapsed time, which restarts.
    void endFrame();

private:
    uint32_t _triCount = 0;
    uint32_t _batchCount = 0;
    uint32_t _lightPassCount = 0;
    StatTimer _frameTimer;
    StatTimer _animTimer;
    StatTimer _geoUpdateTimer;
    StatTimer _cullingTimer;
    float _frameTime = 0.f;
    GpuTimer _fwdLightsGpuTimer;
    GpuTimer _deferredLightsGpuTimer;
    GpuTimer _shadowsGpuTimer;
};

} // namespace Horde3D
