#pragma once

#include "game/menus/cTrackSelectWindow.h"

#include <cstdint>
#include <string>

class IDock;
namespace Tesk
{
class cSprite;
}

// The challenge track select ("protrackselect"): one challenge track at a time on a board with
// its picture, name, the stars its best time earned, the best time and the mark of a bonus car;
// arrows step through the tracks in catalog order (wrapping at both ends); PLAY, or a tap on the
// board, starts a challenge race on an unlocked track. Challenge tracks are not bought: one opens
// once the one before it has a star. A locked track shows its lock and no PLAY, and a tap on it
// explains why. Opening the window marks the challenge map as seen (feature 0x40). Its widgets are
// made a second after it opens and fade in. Title "CHALLENGE TRACKS". Keys: the arrows step, Return
// plays, the back key returns to the garage.
//
// Widgets by tag: previous 2, next 3, board 10 (picture 11, lock 9, bonus car 12, three star
// slots), name 4, score box with the best time 6, play 7. Reads the catalog (cGameData) and the
// player's progress (cUserData); main thread only.
class cProMapSelectWindow : public cTrackSelectWindow
{
public:
    static constexpr int32_t kPreviousTag = 2;
    static constexpr int32_t kNextTag = 3;
    static constexpr int32_t kNameTag = 4;
    static constexpr int32_t kBestTag = 6;
    static constexpr int32_t kPlayTag = 7;
    static constexpr int32_t kLockTag = 9;
    static constexpr int32_t kBoardTag = 10;
    static constexpr int32_t kPictureTag = 11;
    static constexpr int32_t kBonusCarTag = 12;
    static constexpr int32_t kStars = 3;
    // Return presses PLAY.
    static constexpr int32_t kPlayKey = 278;

    // The dock may be null (then PLAY and back lead nowhere). Marks the challenge map as seen.
    explicit cProMapSelectWindow(IDock* dock);
    ~cProMapSelectWindow() override;

    std::string getTitle() override { return "CHALLENGE TRACKS"; }

    void onButton(Tesk::cWidget* button) override;
    void showTrack(int32_t id) override;
    Tesk::cSprite* getStar(int32_t i) const { return i >= 0 && i < kStars ? mStars[i] : nullptr; }

private:
    // The widgets, showing the current challenge track.
    void makeWidgets() override;
    int32_t getTrackCount() const override;
    int32_t getTrackIdAt(int32_t index) const override;
    bool isShownTrackUnlocked() const;

    Tesk::cSprite* mStars[kStars] = {}; // held by the board
};
