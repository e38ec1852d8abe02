#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/platform/audio/cSoundSource.h"

#include <cstdint>

// A car's engine sound: three looping layers (idle, on load, off load) that fade in and out as the
// rpm moves. Only idle and on load are ever chosen; the off-load layer is loaded and only faded out.
// Main thread only.
class cEngineSoundSet
{
public:
    enum eLayer : int32_t
    {
        kIdle = 0,
        kOnLoad = 1,
        kOffLoad = 2,
        kLayerCount = 3,
    };
    enum eState : int32_t
    {
        kFadingIn = 0,
        kFull = 1,
        kFadingOut = 2,
        kStopped = 3,
    };
    static constexpr float kFullVolume = 0.35f;
    static constexpr float kIdleVolume = 0.6f;

    struct sLayer
    {
        int32_t state = kStopped;
        Tesk::cSmartPtr<Tesk::cSoundSource> source;
        float volume = 0;
    };

    cEngineSoundSet() = default;
    ~cEngineSoundSet();
    cEngineSoundSet(const cEngineSoundSet&) = delete;
    cEngineSoundSet& operator=(const cEngineSoundSet&) = delete;

    // A looping source per non-empty name, silent and paused until the rpm chooses it.
    void load(const char* idle, const char* onLoad, const char* offLoad);
    void setRpmRange(float idleRpm, float maxRpm);
    void update(float dt, float rpm);
    // Pauses every source; the states stay, so the next update with rpm above 0 picks up again.
    void stop();

    const sLayer& getLayer(int i) const { return mLayers[i]; }
    float getIdleRpm() const { return mIdleRpm; }
    float getMaxRpm() const { return mMaxRpm; }

private:
    sLayer mLayers[kLayerCount];
    float mIdleRpm = 1000.0f;
    float mMaxRpm = 7500.0f;
};
