#include "engine/platform/audio/cMusicStream.h"

#include "engine/core/cLogger.h"

#include <AL/al.h>
#include <mpg123.h>

#include <chrono>
#include <cstring>

namespace Tesk
{

namespace
{
// Four buffers of 8192 frames hold about 0.75 s at 44.1 kHz: enough to ride out a slow frame or a
// busy feeder thread.
constexpr int kBufferCount = 4;
constexpr size_t kBufferFrames = 8192;
constexpr std::chrono::milliseconds kFeedPeriod{20};

std::once_flag gMpg123Init;
} // namespace

long cMusicStream::readCallback(void* handle, void* buffer, size_t bytes)
{
    auto* self = static_cast<cMusicStream*>(handle);
    size_t left = self->mSize - self->mReadPos;
    size_t n = bytes < left ? bytes : left;
    std::memcpy(buffer, self->mBytes + self->mReadPos, n);
    self->mReadPos += n;
    return long(n);
}

long cMusicStream::seekCallback(void* handle, long offset, int whence)
{
    auto* self = static_cast<cMusicStream*>(handle);
    long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? long(self->mReadPos) : long(self->mSize);
    long target = base + offset;
    if (target < 0 || target > long(self->mSize))
        return -1;
    self->mReadPos = size_t(target);
    return target;
}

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
    std::call_once(gMpg123Init, [] { mpg123_init(); });
    mFile = file;
    mBytes = file->getData();
    mSize = size_t(file->getSize());
    int error = MPG123_OK;
    mDecoder = mpg123_new(nullptr, &error);
    if (!mDecoder)
        return false;
    mpg123_param(mDecoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    if (mpg123_replace_reader_handle(mDecoder, &cMusicStream::readCallback, &cMusicStream::seekCallback, nullptr) !=
            MPG123_OK ||
        mpg123_open_handle(mDecoder, this) != MPG123_OK)
        return false;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mDecoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2))
        return false;
    // Fix the output to this format, 16-bit, for the whole track.
    mpg123_format_none(mDecoder);
    if (mpg123_format(mDecoder, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return false;
    mRate = int(rate);
    mChannels = channels;
    mScratch.resize(kBufferFrames * size_t(channels));

    alGetError();
    alGenSources(1, &mSource);
    mAllBuffers.resize(kBufferCount);
    alGenBuffers(kBufferCount, mAllBuffers.data());
    if (alGetError() != AL_NO_ERROR)
    {
        logMessage(kLogError, "Cannot create the OpenAL source and buffers for music");
        mAllBuffers.clear();
        return false;
    }
    mFreeBuffers = mAllBuffers;
    alSourcei(mSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(mSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(mSource, AL_ROLLOFF_FACTOR, 0.0f);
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
        mFeeder.join();
    }
    if (mSource)
    {
        alSourceStop(mSource);
        alSourcei(mSource, AL_BUFFER, 0);
        alDeleteSources(1, &mSource);
    }
    if (!mAllBuffers.empty())
        alDeleteBuffers(ALsizei(mAllBuffers.size()), mAllBuffers.data());
    if (mDecoder)
    {
        mpg123_close(mDecoder);
        mpg123_delete(mDecoder);
    }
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

bool cMusicStream::fillBuffer(unsigned int buffer)
{
    const size_t want = mScratch.size() * sizeof(int16_t);
    size_t filled = 0;
    bool rewound = false;
    while (filled < want && !mEndOfTrack)
    {
        size_t done = 0;
        int result =
            mpg123_read(mDecoder, reinterpret_cast<unsigned char*>(mScratch.data()) + filled, want - filled, &done);
        filled += done;
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
            continue;
        if (result == MPG123_DONE && mLoops != 0 && !(rewound && done == 0))
        {
            // Another repeat: back to the first frame. A track that decodes to nothing stops here.
            if (mLoops > 0)
                --mLoops;
            rewound = true;
            if (mpg123_seek(mDecoder, 0, SEEK_SET) >= 0)
                continue;
        }
        mEndOfTrack = true;
    }
    // Whole frames only.
    filled -= filled % (size_t(mChannels) * sizeof(int16_t));
    if (filled == 0)
        return false;
    alBufferData(buffer, mChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, mScratch.data(), ALsizei(filled),
                 mRate);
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
    while (!mFreeBuffers.empty() && fillBuffer(mFreeBuffers.back()))
        mFreeBuffers.pop_back();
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
    if (mEndOfTrack && queued == 0)
    {
        // Finished: start over.
        alSourceRewind(mSource);
        mEndOfTrack = mpg123_seek(mDecoder, 0, SEEK_SET) < 0;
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
        if (mWake.wait_for(lock, kFeedPeriod, [this] { return mQuit; }))
            break;
        if (mPlaying)
            pumpLocked();
    }
}

} // namespace Tesk
