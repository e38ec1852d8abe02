/*
 * Plays sound effects and one music track through a single OpenAL output. createSound finds or
 * loads a cached buffer and createSource lists a pending source; update, called once a frame,
 * starts it, polls it and carries it over to the other of two lists while it is still wanted, then
 * pumps the music. playMusic remembers the track and its loop flag, so setMusicVolume can start it
 * later if the volume was too low. The output is opened before the other OpenAL calls and closed
 * after them.
 */
#include "engine/platform/audio/cAudioEngine.h"

#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/platform/audio/cAudioOutput.h"
#include "engine/platform/audio/cMusicStream.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cfloat>

namespace Tesk
{

namespace
{
// Below this a volume counts as off: no sound starts, no music player is made.
constexpr float kAudibleVolume = 0.01f;

LPALGENAUXILIARYEFFECTSLOTS gGenEffectSlots = nullptr;
LPALDELETEAUXILIARYEFFECTSLOTS gDeleteEffectSlots = nullptr;

// The effects extension counts only with all nine entry points present.
bool lookUpEffects(ALCdevice* device)
{
    if (!device || !alcIsExtensionPresent(device, "ALC_EXT_EFX"))
        return false;
    // All nine names are tested, but only the two slot functions called here are kept. A missing
    // name returns before either pointer is assigned.
    const char* names[] = {"alGenEffects",
                           "alDeleteEffects",
                           "alIsEffect",
                           "alEffecti",
                           "alEffectf",
                           "alGenAuxiliaryEffectSlots",
                           "alDeleteAuxiliaryEffectSlots",
                           "alAuxiliaryEffectSloti",
                           "alAuxiliaryEffectSlotf"};
    for (const char* name : names)
        if (!alGetProcAddress(name))
            return false;
    gGenEffectSlots = reinterpret_cast<LPALGENAUXILIARYEFFECTSLOTS>(alGetProcAddress("alGenAuxiliaryEffectSlots"));
    gDeleteEffectSlots =
        reinterpret_cast<LPALDELETEAUXILIARYEFFECTSLOTS>(alGetProcAddress("alDeleteAuxiliaryEffectSlots"));
    return true;
}

// A thread's own context takes precedence over the process-wide one; passing null returns the
// thread to the latter. Without the extension nothing happens, and the context made current by
// cAudioOutput serves alone.
void setThreadContext(ALCdevice* device, ALCcontext* context)
{
    if (device && alcIsExtensionPresent(device, "ALC_EXT_thread_local_context"))
    {
        auto set = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(device, "alcSetThreadContext"));
        if (set)
            set(context);
    }
}
} // namespace

cAudioEngine::cAudioEngine(eAudioOutput::Enum output, int loopbackRate) : mMaxDistance(FLT_MAX)
{
    mSingleton = this;
    mOutput = std::make_unique<cAudioOutput>(output == eAudioOutput::Loopback, loopbackRate);
    if (mOutput->isOpen())
    {
        // The distance model is context state, so this must follow the creation of mOutput, which
        // makes its context current.
        alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
        mEffectsAvailable = lookUpEffects(mOutput->getDevice());
        setThreadContext(mOutput->getDevice(), mOutput->getContext());
        if (mEffectsAvailable)
            gGenEffectSlots(1, &mEffectSlot);
        // Reading the error also clears it, so a failure above is not blamed on a later call.
        alGetError();
    }
}

cAudioEngine::~cAudioEngine()
{
    // Music, buffers, sources and the effect slot belong to the device or context, so they are
    // released while mOutput still exists. The thread lets go of the context just before the
    // output destroys it.
    stopMusic();
    mBuffers.clear();
    mSources[0].clear();
    mSources[1].clear();
    if (mEffectSlot && gDeleteEffectSlots)
        gDeleteEffectSlots(1, &mEffectSlot);
    setThreadContext(mOutput->getDevice(), nullptr);
    mOutput.reset();
    mSingleton = nullptr;
}

cSmartPtr<cFile> cAudioEngine::openFile(const char* name)
{
    cFileManager* files = cFileManager::mSingleton;
    if (!name || !files)
        return nullptr;
    cSmartPtr<cFile> file = files->openFile(name);
    return file->isLoaded() ? file : nullptr;
}

cSmartPtr<cSoundSource> cAudioEngine::createSound(const char* fileName, int flags)
{
    cSmartPtr<cSoundBuffer> buffer = getSoundBuffer(fileName);
    return createSource(buffer.get(), flags & ~kSoundPositional);
}

cSmartPtr<cSoundSource> cAudioEngine::createSource(cSoundBuffer* buffer, int flags)
{
    cSmartPtr<cSoundSource> source(new cSoundSource(buffer, flags));
    // mPlaying is set ahead of the real start because update drops an unheld source whose mPlaying
    // is false; this way the source gets its turn at play first.
    source->mStartPending = true;
    source->mPlaying = true;
    mSources[mCurrentList].push_back(source);
    return source;
}

cSmartPtr<cSoundBuffer> cAudioEngine::getSoundBuffer(const char* fileName)
{
    std::string name = fileName ? fileName : "";
    auto found = mBuffers.find(name);
    if (found != mBuffers.end())
        return found->second;
    // The name moves into the map only after the buffer has been built from it and loaded. The map
    // keeps its own reference, so the buffer outlives its sources until the engine goes.
    cSmartPtr<cSoundBuffer> buffer(new cSoundBuffer(name.c_str()));
    buffer->load();
    mBuffers.emplace(std::move(name), buffer);
    return buffer;
}

void cAudioEngine::update()
{
    // The other list is empty here, because the previous update cleared it before swapping. A
    // listed source has one reference from the list itself, so a count of 2 or more means an
    // outside holder. Nothing called in the loop may create a source, since that would grow the
    // list being walked.
    std::vector<cSmartPtr<cSoundSource>>& current = mSources[mCurrentList];
    std::vector<cSmartPtr<cSoundSource>>& survivors = mSources[mCurrentList ^ 1];
    for (cSmartPtr<cSoundSource>& source : current)
    {
        if (source->mStartPending && mSoundVolume >= kAudibleVolume)
            source->play();
        if (source->mPlaying)
            source->updatePlayingState();
        // A finished source stays listed only while someone else holds it.
        if (source->mPlaying || source->getRefCount() > 1)
            survivors.push_back(std::move(source));
    }
    // Clearing releases the finished sources that were not moved. After the swap the survivors are
    // the current list, in their old order, and new sources join behind them.
    current.clear();
    mCurrentList ^= 1;
    if (mMusic)
        mMusic->pump();
}

void cAudioEngine::setSoundVolume(float volume)
{
    // Stored before the sources are touched, so code that reads the engine's volume from setVolume
    // sees the new value.
    mSoundVolume = volume;
    for (cSmartPtr<cSoundSource>& source : mSources[mCurrentList])
        source->setVolume(source->getVolume());
}

void cAudioEngine::playMusic(const char* fileName, bool loop)
{
    if (isSystemMusicPlaying())
        return;
    std::string file = fileName ? fileName : "";
    mMusicLoops = loop;
    // Asking again for the loaded track keeps its stream and changes only the repeat count: -1 for
    // endless, 0 for a single play.
    if (file == mMusicFile && mMusic)
    {
        mMusic->setNumberOfLoops(loop ? -1 : 0);
        mMusic->play();
        return;
    }
    if (file != mMusicFile)
    {
        stopMusic();
        mMusicFile = file;
    }
    // The name and loop flag are already stored. For example, a looping track requested at volume
    // 0 stops here; setMusicVolume(0.5) then calls back with the same name, passes this check and
    // opens the stream.
    if (mMusicVolume < kAudibleVolume)
        return;
    cSmartPtr<cFile> track = openFile(mMusicFile.c_str());
    if (!track)
        return; // stays remembered; the next setMusicVolume tries again
    mMusic = cMusicStream::open(track);
    if (!mMusic)
        return;
    mMusic->setNumberOfLoops(loop ? -1 : 0);
    mMusic->setVolume(mMusicVolume);
    mMusic->prepareToPlay();
    mMusic->play();
}

void cAudioEngine::stopMusic()
{
    if (!mMusic)
        return;
    mMusic->stop();
    mMusic.reset();
    mMusicFile.clear();
}

void cAudioEngine::resumeMusic()
{
    if (mMusic)
        mMusic->play();
}

void cAudioEngine::setMusicVolume(float volume)
{
    mMusicVolume = volume;
    // An existing stream is kept even at volume 0; the audible limit only decides whether a new
    // one is made.
    if (mMusic)
        mMusic->setVolume(volume);
    else if (!mMusicFile.empty())
        playMusic(mMusicFile.c_str(), mMusicLoops);
}

float cAudioEngine::getMusicGain() const
{
    return mMusic ? mMusic->getGain() : -1.0f;
}

bool cAudioEngine::isMusicPlaying() const
{
    return mMusic && mMusic->isPlaying();
}

void cAudioEngine::applicationWillResignActive()
{
    // Playing music is left alone and just noted. Otherwise the stream is stopped and the note
    // cleared, so applicationDidBecomeActive will not start it.
    if (isMusicPlaying())
    {
        mMusicWasPlaying = true;
        return;
    }
    if (mMusic)
        mMusic->stop();
    mMusicWasPlaying = false;
}

void cAudioEngine::applicationDidBecomeActive()
{
    if (mMusicWasPlaying && mMusic)
    {
        if (isSystemMusicPlaying())
            mMusic->stop();
        else
            mMusic->play();
    }
    mMusicWasPlaying = false;
}

void cAudioEngine::onAudioInterruption(bool begins)
{
    ALCcontext* context = mOutput->getContext();
    if (!context)
        return;
    if (begins)
    {
        // The context is detached before it is suspended; the end of the interruption attaches it,
        // process-wide and for this thread, before processing resumes.
        alcMakeContextCurrent(nullptr);
        alcSuspendContext(context);
        return;
    }
    alcMakeContextCurrent(context);
    setThreadContext(mOutput->getDevice(), context);
    alcProcessContext(context);
    alcGetError(mOutput->getDevice());
}

bool cAudioEngine::renderSamples(float* out, int frames)
{
    return mOutput->renderSamples(out, frames);
}

int cAudioEngine::getOutputRate() const
{
    return mOutput->getRate();
}

} // namespace Tesk
