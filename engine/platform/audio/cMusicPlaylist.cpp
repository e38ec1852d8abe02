/*
 * Holds the race track names with a current index, plus a menu track name, and hands the chosen
 * one to the audio engine to loop. pickRandom only moves the index, while playNext moves it and
 * starts the track.
 */
#include "engine/platform/audio/cMusicPlaylist.h"

#include "engine/platform/audio/cAudioEngine.h"

#include <cstdlib>

namespace
{
void play(const std::string& file)
{
    if (Tesk::cAudioEngine* audio = Tesk::cAudioEngine::mSingleton)
        audio->playMusic(file.c_str(), true);
}
} // namespace

cMusicPlaylist::cMusicPlaylist()
{
    mInstance = this;
}

cMusicPlaylist::~cMusicPlaylist()
{
    // A later playlist may have taken over mInstance, so only the registered one clears it.
    if (mInstance == this)
        mInstance = nullptr;
}

void cMusicPlaylist::addTrack(const char* fileName)
{
    mTracks.emplace_back(fileName ? fileName : "");
}

void cMusicPlaylist::setMenuTrack(const char* fileName)
{
    mMenuTrack = fileName ? fileName : "";
}

void cMusicPlaylist::playCurrent()
{
    if (mCurrent >= 0 && size_t(mCurrent) < mTracks.size())
        play(mTracks[size_t(mCurrent)]);
}

void cMusicPlaylist::playNext()
{
    if (mTracks.empty())
        return;
    // With three tracks, 1 goes to 2 and 2 wraps to 0.
    mCurrent = size_t(mCurrent) + 1 >= mTracks.size() ? 0 : mCurrent + 1;
    playCurrent();
}

void cMusicPlaylist::playMenuTrack()
{
    play(mMenuTrack);
}

void cMusicPlaylist::pickRandom()
{
    mCurrent = mTracks.empty() ? 0 : int32_t(std::rand() % int(mTracks.size()));
}
