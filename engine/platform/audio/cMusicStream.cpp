/*
 * Streams one decoded track through a small ring of OpenAL buffers. Buffers move from the free
 * list through fillBuffer onto the source's queue, and pumpLocked brings them back once they have
 * been heard. The main thread and the feeder thread both reach the source, the decoder and the
 * lists, so after init this happens under mMutex. mPlaying records what the caller wants, which
 * can differ for a moment from the state OpenAL reports.
 */
#include "engine/platform/audio/cMusicStream.h"

#include "engine/core/cLogger.h"

#include <AL/al.h>

#include <chrono>

namespace Tesk
{

namespace
{
// Four buffers of 8192 frames hold about 0.75 s at 44.1 kHz: enough to ride out a slow frame or a
// busy feeder thread.
constexpr int kBufferCount = 4;
constexpr size_t kBufferFrames = 8192;
// A full buffer lasts about 186 ms at 44.1 kHz, so the feeder looks at the queue roughly nine
// times per buffer.
constexpr std::chrono::milliseconds kFeedPeriod{20};
} // namespace

std::unique_ptr<cMusicStream> cMusicStream::open(const cSmartPtr<cFile>& file)
{
    if (!file || !file->isLoaded())
        return nullptr;
    std::unique_ptr<cMusicStream> stream(new cMusicStream());
    if (!stream->init(file))
        return nullptr;
    return stream;
}

bool cMusicStream::init(const cSmartPtr<cFile>& file)
{
    // Kept before the decoder opens, because the decoder reads from the file's bytes for as long
    // as the stream lives.
    mFile = file;
    if (!mDecoder.open(file->getData(), size_t(file->getSize())))
        return false;
    mScratch.resize(kBufferFrames * size_t(mDecoder.getChannels()));

    // Drops any older error, so the check below reports only on the calls made here.
    alGetError();
    alGenSources(1, &mSource);
    mAllBuffers.resize(kBufferCount);
    alGenBuffers(kBufferCount, mAllBuffers.data());
    if (alGetError() != AL_NO_ERROR)
    {
        logMessage(kLogError, "Cannot create the OpenAL source and buffers for music");
        // The destructor still runs after a failed init; an empty list keeps it from deleting
        // names that were not made.
        mAllBuffers.clear();
        return false;
    }
    mFreeBuffers = mAllBuffers;
    // Relative to the listener, at its position and without rolloff, the music keeps its level
    // wherever the listener goes.
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, 0.0f);
    // Started last, since the thread uses the source, the buffers and the decoder at once.
    mFeeder = std::thread(&cMusicStream::feedLoop, this);
    return true;
}

cMusicStream::~cMusicStream()
{
    if (mFeeder.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        // The feeder must be gone before the source and buffers it uses are deleted.
        mFeeder.join();
    }
    if (mSource)
    {
        alSourceStop(mSource);
        // Detaches the queued buffers, as OpenAL refuses to delete a buffer that a source still
        // holds.
        alSourcei(mSource, AL_BUFFER, 0);
        alDeleteSources(1, &mSource);
    }
    if (!mAllBuffers.empty())
        alDeleteBuffers(ALsizei(mAllBuffers.size()), mAllBuffers.data());
}

void cMusicStream::setNumberOfLoops(int loops)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLoops = loops;
}

void cMusicStream::setVolume(float volume)
{
    std::lock_guard<std::mutex> lock(mMutex);
    alSourcef(mSource, AL_GAIN, volume < 0.0f ? 0.0f : volume);
}

float cMusicStream::getGain() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    float gain = 0.0f;
    alGetSourcef(mSource, AL_GAIN, &gain);
    return gain;
}

bool cMusicStream::fillBuffer(unsigned int buffer)
{
    const size_t frames = mDecoder.read(mScratch.data(), kBufferFrames, mLoops);
    if (frames == 0)
        return false;
    const int channels = mDecoder.getChannels();
    // The size follows the frames really decoded, so a short last piece carries no stale samples:
    // 8192 stereo frames give 32768 bytes.
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, mScratch.data(),
                 ALsizei(frames * size_t(channels) * sizeof(int16_t)), mDecoder.getRate());
    alSourceQueueBuffers(mSource, 1, &buffer);
    return true;
}

void cMusicStream::pumpLocked()
{
    ALint processed = 0;
    alGetSourcei(mSource, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(mSource, 1, &buffer);
        if (buffer)
            mFreeBuffers.push_back(buffer);
    }
    // A buffer leaves the free list only once it is filled and queued; at the end of the track it
    // stays there for a later rewind.
    while (!mFreeBuffers.empty() && fillBuffer(mFreeBuffers.back()))
        mFreeBuffers.pop_back();
    // A paused source must not be restarted by the check below.
    if (!mPlaying)
        return;
    ALint state = 0;
    alGetSourcei(mSource, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return;
    ALint queued = 0;
    alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0)
        alSourcePlay(mSource); // the queue ran dry before it was refilled: carry on
    else
        mPlaying = false; // the last repeat has been heard
}

void cMusicStream::prepareToPlay()
{
    std::lock_guard<std::mutex> lock(mMutex);
    pumpLocked();
}

void cMusicStream::play()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mPlaying)
        return;
    pumpLocked();
    ALint queued = 0;
    alGetSourcei(mSource, AL_BUFFERS_QUEUED, &queued);
    // Nothing left to decode and nothing queued means the last run was heard to its end; a paused
    // track still has buffers queued and resumes.
    if (mDecoder.atEnd() && queued == 0)
    {
        // Finished: start over.
        alSourceRewind(mSource);
        mDecoder.rewind();
        pumpLocked();
    }
    alSourcePlay(mSource);
    mPlaying = true;
}

void cMusicStream::stop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    alSourcePause(mSource);
    mPlaying = false;
}

bool cMusicStream::isPlaying() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPlaying;
}

void cMusicStream::pump()
{
    std::lock_guard<std::mutex> lock(mMutex);
    pumpLocked();
}

void cMusicStream::feedLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mQuit)
    {
        // The wait releases the mutex, so the main thread can get in between two refills; it
        // returns true only when quitting.
        if (mWake.wait_for(lock, kFeedPeriod, [this] { return mQuit; }))
            break;
        if (mPlaying)
            pumpLocked();
    }
}

} // namespace Tesk
