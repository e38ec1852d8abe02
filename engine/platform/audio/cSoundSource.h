#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/platform/audio/cSoundBuffer.h"

namespace Tesk
{

// Flag bits of a sound source.
enum : int
{
    kSoundLoop = 1,       // AL_LOOPING
    kSoundPositional = 2, // placed in the world; when clear the source moves with the listener
};

// One play of a sound buffer: an OpenAL source with its own volume. Main thread only.
// Made by cAudioEngine::createSource, which lists it and starts it at the engine's next update;
// the engine drops its reference once the source has stopped. The source keeps its buffer alive.
class cSoundSource : public cSmartPtrBase
{
public:
    // Generates the OpenAL source and applies the engine's settings (gain = sound volume).
    cSoundSource(cSoundBuffer* buffer, int flags);
    ~cSoundSource() override;
    cSoundSource(const cSoundSource&) = delete;
    cSoundSource& operator=(const cSoundSource&) = delete;

    // All of these are harmless on a source that OpenAL could not give a name (name 0).
    void setVolume(float volume); // gain = engine sound volume * volume
    void setPitch(float pitch);
    void play();
    void stop();  // also cancels a pending start
    void pause(); // also cancels a pending start
    void updatePlayingState();

    bool isPlaying() const { return mPlaying; }
    bool isStartPending() const { return mStartPending; }
    float getVolume() const { return mVolume; }
    int getFlags() const { return mFlags; }
    unsigned int getSourceName() const { return mSource; }
    cSoundBuffer* getBuffer() const { return mBuffer.get(); }

private:
    friend class cAudioEngine;

    bool mStartPending = false;
    unsigned int mSource = 0;
    cSmartPtr<cSoundBuffer> mBuffer;
    float mVolume = 1.0f;
    int mFlags = 0;
    bool mPlaying = false;
};

} // namespace Tesk
