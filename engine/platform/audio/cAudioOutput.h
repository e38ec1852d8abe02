#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct ALCdevice_struct ALCdevice;
typedef struct ALCcontext_struct ALCcontext;

namespace Tesk
{

// The OpenAL device and the one context of the audio engine, made current at construction.
// A loopback device mixes only when asked (renderSamples); a silent device is a loopback device
// that a thread of its own mixes in real time and throws away, standing in for a missing sound card.
class cAudioOutput
{
public:
    enum eKind
    {
        kDevice,   // the default playback device
        kSilent,   // no sound card: mixed and discarded in real time
        kLoopback, // mixed by renderSamples
    };

    // Opens the default device, falling back to a silent one; or a loopback device when asked.
    cAudioOutput(bool loopback, int loopbackRate);
    ~cAudioOutput();
    cAudioOutput(const cAudioOutput&) = delete;
    cAudioOutput& operator=(const cAudioOutput&) = delete;

    bool isOpen() const { return mContext != nullptr; }
    eKind getKind() const { return mKind; }
    ALCdevice* getDevice() const { return mDevice; }
    ALCcontext* getContext() const { return mContext; }
    int getRate() const { return mRate; }

    // Loopback only: `frames` stereo float frames into out.
    bool renderSamples(float* out, int frames);

private:
    bool openLoopback(int rate);
    void discardLoop();

    eKind mKind = kDevice;
    ALCdevice* mDevice = nullptr;
    ALCcontext* mContext = nullptr;
    int mRate = 0;
    void* mRender = nullptr; // alcRenderSamplesSOFT

    std::thread mDiscardThread;
    std::mutex mStopMutex;
    std::condition_variable mStopSignal;
    bool mStop = false;
};

} // namespace Tesk
