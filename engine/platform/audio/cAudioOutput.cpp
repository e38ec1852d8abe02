/*
 * Opens the OpenAL device and context that everything is mixed on, and closes them again. The
 * default device is tried first; if it or its context fails, a loopback device takes its place and
 * a thread renders it on a steady clock, discarding the samples. An output requested as loopback
 * has no such thread and advances only through renderSamples. The destructor ends the thread
 * before the device it renders.
 */
#include "engine/platform/audio/cAudioOutput.h"

#include "engine/core/cLogger.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <vector>

namespace Tesk
{

namespace
{
constexpr int kSilentRate = 44100;
// The silent device mixes in slices this long, like a real device's period.
constexpr std::chrono::milliseconds kSilentPeriod{20};
} // namespace

cAudioOutput::cAudioOutput(bool loopback, int loopbackRate)
{
    if (!loopback)
    {
        mDevice = alcOpenDevice(nullptr);
        if (mDevice)
        {
            mContext = alcCreateContext(mDevice, nullptr);
            if (!mContext)
            {
                // Closed and nulled so that the silent fallback below starts without a device.
                alcCloseDevice(mDevice);
                mDevice = nullptr;
            }
        }
        if (mContext)
        {
            ALCint rate = 0;
            alcGetIntegerv(mDevice, ALC_FREQUENCY, 1, &rate);
            mRate = rate;
            alcMakeContextCurrent(mContext);
            return;
        }
        logMessage(kLogWarning, "No audio output device; sound is mixed silently");
        // This kind makes renderSamples refuse, leaving discardLoop the only one to render. The
        // thread starts last, once the device and mRender are set.
        mKind = kSilent;
        if (openLoopback(kSilentRate))
            mDiscardThread = std::thread(&cAudioOutput::discardLoop, this);
        return;
    }
    mKind = kLoopback;
    openLoopback(loopbackRate > 0 ? loopbackRate : kSilentRate);
}

bool cAudioOutput::openLoopback(int rate)
{
    auto openLoopbackDevice =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    mRender = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopbackDevice || !mRender)
    {
        logMessage(kLogError, "OpenAL has no loopback device; audio is off");
        return false;
    }
    mDevice = openLoopbackDevice(nullptr);
    if (!mDevice)
    {
        logMessage(kLogError, "Cannot open an OpenAL loopback device; audio is off");
        return false;
    }
    // Stereo float means two values per frame; discardLoop's scratch buffer and the callers of
    // renderSamples rely on that size.
    const ALCint attributes[] = {
        ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate, 0};
    mContext = alcCreateContext(mDevice, attributes);
    if (!mContext)
    {
        logMessage(kLogError, "Cannot create an OpenAL context at %d Hz; audio is off", rate);
        alcCloseDevice(mDevice);
        mDevice = nullptr;
        return false;
    }
    mRate = rate;
    alcMakeContextCurrent(mContext);
    return true;
}

cAudioOutput::~cAudioOutput()
{
    if (mDiscardThread.joinable())
    {
        {
            // Setting the flag under the mutex keeps the signal from falling between the thread's
            // check of mStop and its wait.
            std::lock_guard<std::mutex> lock(mStopMutex);
            mStop = true;
        }
        mStopSignal.notify_all();
        mDiscardThread.join();
    }
    if (alcGetCurrentContext() == mContext)
        alcMakeContextCurrent(nullptr);
    if (mContext)
        alcDestroyContext(mContext);
    if (mDevice)
        alcCloseDevice(mDevice);
}

bool cAudioOutput::renderSamples(float* out, int frames)
{
    if (mKind != kLoopback || !mContext || !out || frames < 0)
        return false;
    reinterpret_cast<LPALCRENDERSAMPLESSOFT>(mRender)(mDevice, out, frames);
    return true;
}

void cAudioOutput::discardLoop()
{
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(mRender);
    // 44100 * 20 / 1000 gives 882 frames, so the scratch buffer holds 1764 floats.
    const int periodFrames = int(kSilentRate * kSilentPeriod.count() / 1000);
    std::vector<float> scratch(size_t(periodFrames) * 2);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mStopMutex);
    while (!mStop)
    {
        // Advancing from the previous deadline, not from the current time, keeps small delays from
        // adding up.
        next += kSilentPeriod;
        if (mStopSignal.wait_until(lock, next, [this] { return mStop; }))
            break;
        // The mutex is free while rendering, so the destructor can set mStop without waiting for
        // the slice.
        lock.unlock();
        render(mDevice, scratch.data(), periodFrames);
        lock.lock();
        // After a long stall (a suspended process) catch up by one slice only, not by the whole gap.
        auto now = std::chrono::steady_clock::now();
        // The limit is 100 ms: when 60 ms late, the passed deadlines are rendered back to back;
        // when 300 ms late, they are skipped.
        if (now - next > kSilentPeriod * 5)
            next = now;
    }
}

} // namespace Tesk
