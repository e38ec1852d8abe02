#pragma once

#include "engine/core/cFile.h"
#include "engine/platform/audio/SoundDecoders.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <thread>
#include <vector>

namespace Tesk
{

// The music player: one ".mp3" track decoded with libmpg123 and streamed through a queue of OpenAL
// buffers on one source. Made, driven and destroyed on the main thread; a thread of its own keeps the
// queue topped up, so the track plays on while the frame update is not running.
class cMusicStream
{
public:
    // Null when the file holds no mp3 audio. The stream keeps the file.
    static std::unique_ptr<cMusicStream> open(const cSmartPtr<cFile>& file);
    ~cMusicStream();
    cMusicStream(const cMusicStream&) = delete;
    cMusicStream& operator=(const cMusicStream&) = delete;

    // -1 repeats forever, 0 plays once, n > 0 repeats n more times.
    void setNumberOfLoops(int loops);
    void setVolume(float volume); // 0..1, the source's gain
    // The source's gain as OpenAL holds it.
    float getGain() const;
    // Decodes the start of the track into the queue, so play starts without delay.
    void prepareToPlay();
    // Starts or resumes; a track that has finished starts again from the beginning.
    void play();
    // Pauses where it is; play resumes there.
    void stop();
    // True from play until stop or the end of the last repeat.
    bool isPlaying() const;
    // Refills the queue now; the stream's thread also does this every few milliseconds.
    void pump();

    int getRate() const { return mDecoder.getRate(); }
    int getChannels() const { return mDecoder.getChannels(); }

private:
    cMusicStream() = default;
    bool init(const cSmartPtr<cFile>& file);
    void pumpLocked();
    bool fillBuffer(unsigned int buffer);
    void feedLoop();

    cSmartPtr<cFile> mFile; // the bytes the decoder reads
    cMp3Decoder mDecoder;
    unsigned int mSource = 0;
    std::vector<unsigned int> mFreeBuffers;
    std::vector<unsigned int> mAllBuffers;
    std::vector<int16_t> mScratch;
    int mLoops = 0;
    bool mPlaying = false;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    bool mQuit = false;
    std::thread mFeeder;
};

} // namespace Tesk
