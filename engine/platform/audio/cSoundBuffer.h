#pragma once

#include "engine/core/cSmartPtr.h"

#include <string>

namespace Tesk
{

// One sound effect file decoded and uploaded into one OpenAL buffer. Main thread only.
// Made and cached by cAudioEngine::getSoundBuffer; sources on it hold it alive.
class cSoundBuffer : public cSmartPtrBase
{
public:
    explicit cSoundBuffer(const char* fileName);
    ~cSoundBuffer() override;
    cSoundBuffer(const cSoundBuffer&) = delete;
    cSoundBuffer& operator=(const cSoundBuffer&) = delete;

    // Reads the file through the audio engine's file reader, decodes RIFF/WAVE (PCM) or Ogg Vorbis
    // and uploads the samples. Failures are logged ("Sound File not found: %s",
    // "Unsupported audio format: %s") and leave the buffer empty (name 0).
    bool load();

    const std::string& getFileName() const { return mFileName; }
    // The OpenAL buffer name; 0 while empty.
    unsigned int getBufferName() const { return mBuffer; }

private:
    std::string mFileName;
    unsigned int mBuffer = 0;
};

} // namespace Tesk
