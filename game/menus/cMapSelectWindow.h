#pragma once

#include "game/menus/cTrackSelectWindow.h"

#include <cstdint>
#include <string>

class IDock;
class cMessageBox;

// The story track select ("mapselect"): one track at a time on a board with its picture, name,
// best distance and three chests, arrows to step through the tracks in catalog order (wrapping at
// both ends), and a button that starts a story race on an unlocked track or offers to unlock a
// locked one for coins. Its widgets are made about a second after it opens (the farm camera moves
// to the track board meanwhile) and fade in. Title "LEVELS".
//
// Widgets by tag: previous 1, next 2, board 10 (name 3, picture 9, score box 6 with the best text 5
// and chests 11-13), play or unlock 7 (price 4 on it). Reads the catalog (cGameData) and the
// player's progress (cUserData); main thread only.
class cMapSelectWindow : public cTrackSelectWindow
{
public:
    static constexpr int32_t kPreviousTag = 1;
    static constexpr int32_t kNextTag = 2;
    static constexpr int32_t kNameTag = 3;
    static constexpr int32_t kPriceTag = 4;
    static constexpr int32_t kBestTag = 5;
    static constexpr int32_t kScoreBoxTag = 6;
    static constexpr int32_t kPlayTag = 7;
    static constexpr int32_t kPictureTag = 9;
    static constexpr int32_t kBoardTag = 10;
    static constexpr int32_t kFirstChestTag = 11;
    // The unlock question's answers.
    static constexpr int32_t kAnswerNo = 0;
    static constexpr int32_t kAnswerYes = 1;

    // The dock may be null (then PLAY and back lead nowhere).
    explicit cMapSelectWindow(IDock* dock);
    ~cMapSelectWindow() override;

    std::string getTitle() override { return "LEVELS"; }

    void onButton(Tesk::cWidget* button) override;
    void showTrack(int32_t id) override;
    void askUnlock();
    void onUnlockAnswer(cMessageBox* box);

private:
    // The widgets, showing the track to play or unlock next.
    void makeWidgets() override;
    int32_t getTrackCount() const override;
    int32_t getTrackIdAt(int32_t index) const override;

    // The price the unlock question asked, paid on YES.
    int32_t mAskedPrice = 0;
};
