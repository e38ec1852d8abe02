/*
 * Wraps one OpenAL source playing one sound buffer. The constructor sets it up from the flags and
 * the engine's settings; later calls change the source and keep mPlaying and mStartPending in
 * step. mPlaying holds the last request until updatePlayingState replaces it with OpenAL's own
 * state.
 */
#include "engine/platform/audio/cSoundSource.h"

#include "engine/platform/audio/cAudioEngine.h"

#include <AL/al.h>
#include <AL/efx.h>

namespace Tesk
{

cSoundSource::cSoundSource(cSoundBuffer* buffer, int flags) : mBuffer(buffer), mFlags(flags)
{
    cAudioEngine* engine = cAudioEngine::mSingleton;
    alGenSources(1, &mSource);
    if (alGetError() != AL_NO_ERROR)
        mSource = 0; // out of sources: this one stays silent and is dropped at the next update
    if (mSource)
    {
        alSourcei(mSource, AL_LOOPING, (flags & kSoundLoop) ? AL_TRUE : AL_FALSE);
        alSourcei(mSource, AL_SOURCE_RELATIVE, (flags & kSoundPositional) ? AL_FALSE : AL_TRUE);
        alSourcei(mSource, AL_BUFFER, buffer ? ALint(buffer->getBufferName()) : 0);
        alSourcef(mSource, AL_MIN_GAIN, 0.0f);
        // OpenAL clamps the final gain to this range, so a volume product above 1 sounds no louder
        // than 1.
        alSourcef(mSource, AL_MAX_GAIN, 1.0f);
        if (engine)
        {
            alSourcef(mSource, AL_REFERENCE_DISTANCE, engine->getReferenceDistance());
            alSourcef(mSource, AL_MAX_DISTANCE, engine->getMaxDistance());
        }
        alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(mSource, AL_PITCH, 1.0f);
        if (engine && engine->hasEffects())
            alSource3i(mSource, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        // Leaves no error pending for the next code that checks, such as cSoundBuffer::load.
        alGetError();
    }
    setVolume(1.0f);
}

cSoundSource::~cSoundSource()
{
    if (mSource)
    {
        // The source goes before the mBuffer member is released, so the sound buffer is no longer
        // in use if this was its last reference.
        alSourceStop(mSource);
        alDeleteSources(1, &mSource);
    }
}

void cSoundSource::setVolume(float volume)
{
    // Remembered even without a source, so getVolume returns what was set. The engine's volume is
    // read only here: 0.5 with an engine volume of 0.5 gives a gain of 0.25.
    mVolume = volume;
    if (!mSource)
        return;
    float soundVolume = cAudioEngine::mSingleton ? cAudioEngine::mSingleton->getSoundVolume() : 1.0f;
    alSourcef(mSource, AL_GAIN, soundVolume * volume);
}

void cSoundSource::setPitch(float pitch)
{
    if (mSource)
        alSourcef(mSource, AL_PITCH, pitch);
}

void cSoundSource::play()
{
    mStartPending = false;
    mPlaying = true;
    if (mSource)
        alSourcePlay(mSource);
}

void cSoundSource::stop()
{
    mStartPending = false;
    mPlaying = false;
    if (mSource)
        alSourceStop(mSource);
}

void cSoundSource::pause()
{
    mStartPending = false;
    mPlaying = false;
    if (mSource)
        alSourcePause(mSource);
}

void cSoundSource::updatePlayingState()
{
    // A source without a name counts as stopped, which ends the playing state that play gave it.
    ALint state = AL_STOPPED;
    if (mSource)
        alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    mPlaying = state == AL_PLAYING;
}

} // namespace Tesk
