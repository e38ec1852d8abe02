/*
 * Collects the engine's counters and timings and reports them as floats by id. Counters grow
 * through incStat, while other code obtains a timer by id and starts and stops it around its work.
 * A read may also reset the figure, which begins a new measuring period. The frame time is
 * different: endFrame stores the finished frame's duration, and reads return that stored value,
 * not the running timer.
 */
#include "engine/horde3d/base/FrameStats.h"

#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/base/MessageLog.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace Horde3D
{

bool GpuTimer::beginQuery(uint32_t /*frameID*/)
{
    return false;
}

void GpuTimer::endQuery() {}

void GpuTimer::reset()
{
    _time = -1.f;
}

double StatTimer::nowMS()
{
    // A monotonic clock: wall-clock jumps must not turn into negative frame times.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StatTimer::start()
{
    // A second start while running is ignored; taking a new start time would lose the time
    // measured so far.
    if (_running)
        return;
    _startTime = nowMS();
    _running = true;
}

void StatTimer::stop()
{
    if (!_running)
        return;
    // Adds to the total, so several start and stop pairs sum up until reset.
    _elapsed += nowMS() - _startTime;
    _running = false;
}

void StatTimer::reset()
{
    _elapsed = 0;
    // A running timer keeps running but counts from now on; with the old start time, the span just
    // cleared would come back at the next read.
    if (_running)
        _startTime = nowMS();
}

double StatTimer::getElapsedMS()
{
    if (_running)
    {
        double now = nowMS();
        // Moving the start forward keeps time from being counted twice. Started at 100 and read at
        // 130, the timer gives 30; stopped at 150, it adds 20 for a total of 50.
        _elapsed += now - _startTime;
        _startTime = now;
    }
    return _elapsed;
}

float FrameStats::getStat(int param, bool reset)
{
    float value = 0.f;
    switch (param)
    {
    case H3DStats::TriCount:
        // A float holds whole numbers exactly up to 16777216; larger counts may read slightly
        // rounded.
        value = float(_triCount);
        if (reset)
            _triCount = 0;
        return value;
    case H3DStats::BatchCount:
        value = float(_batchCount);
        if (reset)
            _batchCount = 0;
        return value;
    case H3DStats::LightPassCount:
        value = float(_lightPassCount);
        if (reset)
            _lightPassCount = 0;
        return value;
    case H3DStats::FrameTime:
        value = _frameTime;
        if (reset)
            _frameTime = 0.f;
        return value;
    case H3DStats::AnimationTime:
    case H3DStats::GeoUpdateTime:
    case H3DStats::CullingTime:
    {
        // Not null, because getTimer handles the three ids that lead here; an id added to this
        // group needs a case there too.
        StatTimer* timer = getTimer(param);
        value = float(timer->getElapsedMS());
        if (reset)
            timer->reset();
        return value;
    }
    case H3DStats::ForwardLightsGPUTime:
    case H3DStats::DeferredLightsGPUTime:
    case H3DStats::ShadowsGPUTime:
    {
        GpuTimer* timer = getGpuTimer(param);
        value = timer->getTimeMS();
        if (reset)
            timer->reset();
        return value;
    }
    default:
        reportApiError("Invalid param for h3dGetStat");
        return std::numeric_limits<float>::quiet_NaN();
    }
}

void FrameStats::incStat(int param, float value)
{
    // Halves round away from zero, so 2.5 adds 3. A negative value wraps in unsigned arithmetic
    // and thereby subtracts: 5 plus -2 gives 3.
    uint32_t amount = uint32_t(std::lround(value));
    switch (param)
    {
    case H3DStats::TriCount:
        _triCount += amount;
        break;
    case H3DStats::BatchCount:
        _batchCount += amount;
        break;
    case H3DStats::LightPassCount:
        _lightPassCount += amount;
        break;
    default:
        break;
    }
}

StatTimer* FrameStats::getTimer(int param)
{
    switch (param)
    {
    case H3DStats::FrameTime:
        return &_frameTimer;
    case H3DStats::AnimationTime:
        return &_animTimer;
    case H3DStats::GeoUpdateTime:
        return &_geoUpdateTimer;
    case H3DStats::CullingTime:
        return &_cullingTimer;
    default:
        return nullptr;
    }
}

GpuTimer* FrameStats::getGpuTimer(int param)
{
    switch (param)
    {
    case H3DStats::ForwardLightsGPUTime:
        return &_fwdLightsGpuTimer;
    case H3DStats::DeferredLightsGPUTime:
        return &_deferredLightsGpuTimer;
    case H3DStats::ShadowsGPUTime:
        return &_shadowsGpuTimer;
    default:
        return nullptr;
    }
}

void FrameStats::endFrame()
{
    _frameTime = float(_frameTimer.getElapsedMS());
    _frameTimer.reset();
    // After reset a running timer just continues and this does nothing, but a timer not yet
    // running, as before the first frame, is set going here.
    _frameTimer.start();
}

} // namespace Horde3D
