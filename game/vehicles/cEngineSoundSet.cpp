/*
 * Mixes looping engine layers by giving each a small fade state that is decided anew on every
 * update. An update first applies the states left by the previous one to volume and pitch, then
 * marks the active layers as fading out, and finally sets the layer chosen by the rpm back to
 * fading in. A choice is therefore heard in full only from the next update on.
 */
#include "game/vehicles/cEngineSoundSet.h"

#include "engine/platform/audio/cAudioEngine.h"

#include <cmath>

using namespace Tesk;

cEngineSoundSet::~cEngineSoundSet()
{
    for (sLayer& layer : mLayers)
        if (layer.source)
            layer.source->stop();
}

// A layer without a name, or without an audio engine, keeps an empty source, which is why the
// other methods test the source first.
void cEngineSoundSet::load(const char* idle, const char* onLoad, const char* offLoad)
{
    cAudioEngine* audio = cAudioEngine::mSingleton;
    const char* names[kLayerCount] = {idle, onLoad, offLoad};
    for (int i = 0; i < kLayerCount; ++i)
    {
        if (audio == nullptr || names[i] == nullptr || names[i][0] == 0)
            continue;
        mLayers[i].source = audio->createSound(names[i], kSoundLoop);
        mLayers[i].source->setVolume(0);
        mLayers[i].source->pause();
    }
}

void cEngineSoundSet::setRpmRange(float idleRpm, float maxRpm)
{
    mIdleRpm = idleRpm;
    mMaxRpm = maxRpm;
}

void cEngineSoundSet::update(float dt, float rpm)
{
    // An engine without a range has no pitch to follow; it stays at the base pitch.
    const float fraction = mMaxRpm > 0 ? rpm / mMaxRpm : 0.0f;
    // At 3750 of 7500 rpm the fraction is 0.5, giving 0.8 for a layer fading in and 0.995 for one
    // fading out.
    const float pitchIn = 0.6f * fraction + 0.5f;
    const float pitch = 0.99f * fraction + 0.5f;
    for (sLayer& layer : mLayers)
    {
        if (!layer.source)
            continue;
        switch (layer.state)
        {
        case kFadingIn:
            // Rising by 10 a second, a silent layer reaches 0.35 in 0.035 s; falling by 1 a
            // second, it needs 0.35 s to go quiet and pause.
            layer.volume += 10.0f * dt;
            if (layer.volume >= kFullVolume)
            {
                layer.volume = kFullVolume;
                layer.state = kFull;
            }
            layer.source->setVolume(layer.volume);
            layer.source->setPitch(pitchIn);
            break;
        case kFull:
            layer.source->setPitch(pitch);
            break;
        case kFadingOut:
            layer.volume -= dt;
            if (layer.volume <= 0)
            {
                layer.volume = 0;
                layer.state = kStopped;
                layer.source->pause();
            }
            layer.source->setPitch(pitch);
            layer.source->setVolume(layer.volume);
            break;
        default:
            break;
        }
    }

    // Every active layer is presumed dropped; the choice below takes one back. With the rpm at
    // zero none is taken back, so the engine fades to silence.
    for (sLayer& layer : mLayers)
        if (layer.state == kFadingIn || layer.state == kFull)
            layer.state = kFadingOut;
    if (rpm < 0.0001f)
        return;

    // With an idle of 1000 rpm this holds between 990 and 1010, both ends excluded.
    if (std::fabs(rpm - mIdleRpm) < 10.0f)
    {
        sLayer& idle = mLayers[kIdle];
        idle.state = kFadingIn;
        if (idle.source)
        {
            // Idle skips the fade and starts at its own volume, which lies above kFullVolume. The
            // fade step caps it at 0.35 on the next update, and this line raises it to 0.6 again
            // within the same call.
            idle.volume = kIdleVolume;
            idle.source->setVolume(idle.volume);
            if (!idle.source->isPlaying())
            {
                idle.source->play();
                idle.source->setPitch(pitchIn);
            }
        }
    }
    else if (sLayer& onLoad = mLayers[kOnLoad]; onLoad.source)
    {
        onLoad.state = kFadingIn;
        if (!onLoad.source->isPlaying())
            onLoad.source->play();
    }
}

void cEngineSoundSet::stop()
{
    for (sLayer& layer : mLayers)
        if (layer.source)
            layer.source->pause();
}
