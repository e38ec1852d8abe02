/*
 * Turns one sound file into one OpenAL buffer: load fetches the bytes, tries the WAVE reader and
 * then the Ogg Vorbis decoder, and uploads the result. The file and the decoded samples are needed
 * only during load, because alBufferData copies them.
 */
#include "engine/platform/audio/cSoundBuffer.h"

#include "engine/core/cLogger.h"
#include "engine/platform/audio/SoundDecoders.h"
#include "engine/platform/audio/cAudioEngine.h"

#include <AL/al.h>

namespace Tesk
{

cSoundBuffer::cSoundBuffer(const char* fileName) : mFileName(fileName ? fileName : "") {}

cSoundBuffer::~cSoundBuffer()
{
    if (mBuffer)
        alDeleteBuffers(1, &mBuffer);
}

bool cSoundBuffer::load()
{
    if (alGetError() != AL_NO_ERROR)
        logMessage(kLogError, "this should be already cleared");

    cSmartPtr<cFile> file = cAudioEngine::openFile(mFileName.c_str());
    if (!file)
    {
        logMessage(kLogWarning, "Sound File not found: %s", mFileName.c_str());
        return false;
    }

    // WAVE samples are uploaded straight from the file's bytes.
    const uint8_t* bytes = file->getData();
    const size_t fileSize = size_t(file->getSize());
    sSoundData sound;
    if (!readWaveSound(bytes, fileSize, sound) && !decodeOggVorbisSound(bytes, fileSize, sound))
    {
        logMessage(kLogWarning, "Unsupported audio format: %s", mFileName.c_str());
        return false;
    }

    ALenum format = sound.channels == 2 ? (sound.bitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                        : (sound.bitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    // OpenAL takes whole sample frames only.
    size_t frameBytes = size_t(sound.channels) * size_t(sound.bitsPerSample / 8);
    // Drops a trailing partial frame: with 4-byte frames, 1003 bytes become 1000.
    size_t size = sound.size - sound.size % frameBytes;
    // ALsizei is a signed 32-bit count, so longer sound is cut to the largest whole number of
    // frames that fits, 0x7ffffffc bytes for 4-byte frames.
    if (size > size_t(0x7fffffff))
        size = size_t(0x7fffffff) - size_t(0x7fffffff) % frameBytes;

    alGenBuffers(1, &mBuffer);
    alBufferData(mBuffer, format, sound.samples, ALsizei(size), sound.sampleRate);
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &mBuffer);
        // Clears any error left by the deletion, so that the next load does not find it pending.
        alGetError();
        mBuffer = 0;
        return false;
    }
    return true;
}

} // namespace Tesk
