#pragma once

#include "engine/core/cFile.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cSmartPtr.h"
#include "engine/platform/audio/cSoundBuffer.h"
#include "engine/platform/audio/cSoundSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tesk
{

class cMusicStream;
class cAudioOutput;

// Where the engine's mix goes.
struct eAudioOutput
{
    enum Enum
    {
        // The default OpenAL device; with no sound card, a device that mixes in real time and
        // discards the result, so the game runs the same without sound.
        Default,
        // An OpenAL loopback device mixed only by renderSamples (stereo float): tests and tools.
        Loopback,
    };
};

// The engine service that plays sound effects through OpenAL and one streamed music track.
// One instance (mSingleton), created after the GUI manager and destroyed by the engine root.
// Main thread only, except that the music stream refills itself on a thread of its own.
class cAudioEngine : public cSingleton<cAudioEngine>
{
public:
    // Opens the output and one context on it. `loopbackRate` is the mix rate of a loopback output.
    explicit cAudioEngine(eAudioOutput::Enum output = eAudioOutput::Default, int loopbackRate = 44100);
    ~cAudioEngine();
    cAudioEngine(const cAudioEngine&) = delete;
    cAudioEngine& operator=(const cAudioEngine&) = delete;

    // A game file (sound effect or ".mp3" music) through the file manager; null when it is missing
    // or there is no file manager.
    static cSmartPtr<cFile> openFile(const char* name);

    // Plays a sound once (flags 0) or looping (kSoundLoop), relative to the listener. Never null;
    // the source starts at the next update. Keep the result to adjust or stop it.
    cSmartPtr<cSoundSource> createSound(const char* fileName, int flags);
    cSmartPtr<cSoundSource> createSource(cSoundBuffer* buffer, int flags);
    // The cached buffer of exactly this name, loading it on first use; failed loads stay cached.
    cSmartPtr<cSoundBuffer> getSoundBuffer(const char* fileName);

    // Once a frame: starts pending sources (when the sound volume is at least 0.01), drops the
    // finished ones that nobody else holds, and tops up the music stream.
    void update();

    void setSoundVolume(float volume);
    float getSoundVolume() const { return mSoundVolume; }
    float getReferenceDistance() const { return mReferenceDistance; }
    float getMaxDistance() const { return mMaxDistance; }
    bool hasEffects() const { return mEffectsAvailable; }
    size_t getSourceCount() const { return mSources[mCurrentList].size(); }
    // The sources playing or about to start, oldest first (tests read what a frame played).
    const std::vector<cSmartPtr<cSoundSource>>& getSources() const { return mSources[mCurrentList]; }

    // Music: one ".mp3" track at a time, looping or once.
    void playMusic(const char* fileName, bool loop);
    void stopMusic();
    void resumeMusic();
    void setMusicVolume(float volume);
    float getMusicVolume() const { return mMusicVolume; }
    // The music source's gain as OpenAL holds it; -1 while no track is loaded.
    float getMusicGain() const;
    bool isMusicPlaying() const;
    bool hasMusicPlayer() const { return mMusic != nullptr; }
    const std::string& getMusicFile() const { return mMusicFile; }
    // Whether the user's own music player is playing; there is none on this platform.
    bool isSystemMusicPlaying() const { return false; }

    // No pending volume is ever recorded, so this does nothing.
    void applyPendingVolume() {}
    void onEnterBackground() {}
    void onEnterForeground() {}

    // The application's focus changes: music keeps playing across an inactive spell only when it
    // was playing as it began.
    void applicationWillResignActive();
    void applicationDidBecomeActive();

    // An outside interruption of the audio output: suspends the context at the start and makes it
    // current again at the end, so sounds resume without any call from the game.
    void onAudioInterruption(bool begins);

    // Loopback output only: mixes `frames` stereo frames of floats into `out` (2 * frames values).
    bool renderSamples(float* out, int frames);
    int getOutputRate() const;

private:
    std::unique_ptr<cAudioOutput> mOutput;
    std::unordered_map<std::string, cSmartPtr<cSoundBuffer>> mBuffers;
    std::vector<cSmartPtr<cSoundSource>> mSources[2];
    int mCurrentList = 0;
    float mSoundVolume = 1.0f;
    float mReferenceDistance = 1.0f;
    float mMaxDistance;
    unsigned int mEffectSlot = 0;
    bool mEffectsAvailable = false;
    bool mMusicWasPlaying = false;
    std::unique_ptr<cMusicStream> mMusic;
    float mMusicVolume = 1.0f;
    bool mMusicLoops = false;
    std::string mMusicFile;
};

} // namespace Tesk
