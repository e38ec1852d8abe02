#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Chooses the background music track: the race tracks in the order added and one menu track.
// Playing goes through Tesk::cAudioEngine::playMusic, always looping. One instance, reachable
// through mInstance, which its constructor sets. Main thread only.
class cMusicPlaylist
{
public:
    cMusicPlaylist();
    ~cMusicPlaylist();
    cMusicPlaylist(const cMusicPlaylist&) = delete;
    cMusicPlaylist& operator=(const cMusicPlaylist&) = delete;

    void addTrack(const char* fileName);
    void setMenuTrack(const char* fileName);
    // Plays tracks[current]; nothing without tracks or an audio engine.
    void playCurrent();
    // current + 1, wrapping to 0; then playCurrent.
    void playNext();
    void playMenuTrack();
    // current = rand() % track count (0 without tracks); does not start playing.
    void pickRandom();

    int32_t getCurrent() const { return mCurrent; }
    size_t getTrackCount() const { return mTracks.size(); }

    static inline cMusicPlaylist* mInstance = nullptr;

private:
    std::vector<std::string> mTracks;
    std::string mMenuTrack;
    int32_t mCurrent = 0;
};
