/*
 * Shows one pro track at a time with its medals, best time and lock, and starts a race on an
 * unlocked one. makeWidgets creates the widgets once and hands the track to showTrack, which
 * stores it as the current one and refreshes the board. No coins are involved: whether a track is
 * open is read from the player's progress through isShownTrackUnlocked, which both the display and
 * the button handler use, so the two follow the same rule.
 */
#include "game/menus/cProMapSelectWindow.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
// The star slots on the board.
const Tesk::sGuiVec2 kStarPlaces[cProMapSelectWindow::kStars] = {{200.0f, 265.0f}, {270.0f, 265.0f}, {340.0f, 265.0f}};

cGameData* catalog()
{
    return cSingleton<cGameData>::mSingleton;
}

cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

std::string format(const char* pattern, const char* text)
{
    char line[256];
    std::snprintf(line, sizeof(line), pattern, text);
    return line;
}

} // namespace

cProMapSelectWindow::cProMapSelectWindow(IDock* dock) : cTrackSelectWindow(dock, Tesk::eDockMode::FitInsideCentredX)
{
    // Recorded as soon as the window is constructed, before any of its widgets exist.
    if (cUserData* user = progress())
        user->setFeature(eFeatureFlag::ProTrackMapOpened);
}

cProMapSelectWindow::~cProMapSelectWindow() = default;

int32_t cProMapSelectWindow::getTrackCount() const
{
    const cGameData* data = catalog();
    return data ? data->getProTrackCount() : 0;
}

int32_t cProMapSelectWindow::getTrackIdAt(int32_t index) const
{
    // Needs an index below getProTrackCount(); that count is 0 without a catalog, so the pointer
    // is not tested here.
    return catalog()->getProTrackAt(index)->id;
}

void cProMapSelectWindow::makeWidgets()
{
    const float left = getSafeBottomLeft().x, bottom = getSafeBottomLeft().y;
    const float right = getSafeTopRight().x, top = getSafeTopRight().y;
    addArrows(kPreviousTag, kNextTag, (top - bottom) * 0.5f);

    Tesk::cButton* board = addBoard(kBoardTag, (bottom + top) * 0.5f);
    const Tesk::sGuiVec2 boardSize = board->getContentSize();
    // The board's lower left corner. The score box and the best time are children of the window,
    // not of the board, so their places have to be worked out from it: a board of 540 by 400
    // centred at (480, 320) has its corner at (210, 120), which puts the score box at (230, 176).
    const Tesk::sGuiVec2 boardCorner = board->getPosition() - boardSize * 0.5f;

    auto* name = new Tesk::cLabel("", "fonts/font_small.fnt");
    name->setAnchorPoint({0.5f, 1.0f});
    name->setPosition(board->getPosition().x, board->getPosition().y - boardSize.y * 0.25f - 20.0f);
    addChildWithTag(name, 0, kNameTag);

    auto* scoreBox = new Tesk::cSprite("images/track_score_bg.png");
    scoreBox->setAnchorPoint({0.0f, 0.0f});
    scoreBox->setPosition(boardCorner + Tesk::sGuiVec2(20.0f, 56.0f));
    addChild(scoreBox, 10);
    char zero[32];
    std::snprintf(zero, sizeof(zero), "BEST: %d", 0);
    auto* best = new Tesk::cLabel(zero, "fonts/font_small.fnt");
    best->setAnchorPoint({0.0f, 0.0f});
    // Added to the window beside the score box, so the box's own position has to be included.
    best->setPosition(scoreBox->getPosition() + Tesk::sGuiVec2(11.0f, 13.0f));
    addChildWithTag(best, 10, kBestTag);

    auto* play = new cButtonNormal("images/button.png", "PLAY");
    play->setAnchorPoint({0.5f, 0.5f});
    play->setPosition((left + right) * 0.5f, top * 0.5f - 220.0f);
    play->setKeyCode(kPlayKey);
    listen(play);
    addChildWithTag(play, 0, kPlayTag);

    auto* picture = new Tesk::cSprite("images/track_sahara.png");
    picture->setAnchorPoint({0.5f, 0.5f});
    picture->setPosition(264.0f, 138.0f);
    board->addChildWithTag(picture, 0, kPictureTag);
    auto* lock = new Tesk::cSprite("images/lock.png");
    lock->setAnchorPoint({0.5f, 0.5f});
    lock->setPosition(270.0f, 170.0f);
    board->addChildWithTag(lock, 15, kLockTag);
    for (int32_t i = 0; i < kStars; ++i)
    {
        // The stars have no tags; showTrack reaches them through mStars, while the board holds
        // them as children.
        mStars[i] = new Tesk::cSprite("images/level_star_slot.png");
        mStars[i]->setPosition(kStarPlaces[i]);
        board->addChild(mStars[i], 15);
    }
    auto* bonusCar = new Tesk::cSprite("images/level_car.png");
    bonusCar->setAnchorPoint({1.0f, 0.0f});
    bonusCar->setPosition(505.0f, 95.0f);
    bonusCar->setVisible(false);
    board->addChildWithTag(bonusCar, 10, kBonusCarTag);

    // A current track the catalog lacks (a catalog of another version) shows the first one.
    const cUserData* user = progress();
    const cGameData* data = catalog();
    int32_t id = user ? user->getCurrentProTrack() : 0;
    // The count is tested so that the first track is not asked for in an empty catalog.
    if (data && !data->getProTrack(id) && data->getProTrackCount() > 0)
        id = data->getProTrackAt(0)->id;
    showTrack(id);
}

void cProMapSelectWindow::showTrack(int32_t id)
{
    cUserData* user = progress();
    // Stored even when the catalog lacks the track; in that case the widgets are left as they
    // were.
    if (user)
        user->setCurrentProTrack(id);
    mShownTrack = id;
    const sProTrackInfo* track = catalog() ? catalog()->getProTrack(id) : nullptr;
    if (!track)
        return;
    // The name, best time and play button hang directly on the window, while the picture, lock and
    // bonus car sit on the board and need the other lookup.
    auto* name = getDirectChildAs<Tesk::cLabel>(this, kNameTag);
    auto* picture = getChildAs<Tesk::cSprite>(this, kPictureTag);
    auto* best = getDirectChildAs<Tesk::cLabel>(this, kBestTag);
    auto* play = getDirectChildAs<Tesk::cButton>(this, kPlayTag);
    auto* lock = getChildAs<Tesk::cSprite>(this, kLockTag);
    auto* bonusCar = getChildAs<Tesk::cSprite>(this, kBonusCarTag);
    if (!name || !picture || !best || !play || !lock || !bonusCar)
        return;

    name->setLocalizedText(track->name.c_str());
    picture->setImageFilename(format("images/track_%s.png", track->theme.c_str()).c_str());
    const float time = user ? user->getProTrackTime(id) : -1.0f;
    const int32_t medals = track->getMedal(time);
    // A negative number means the track has no bonus car; 0 is a valid car.
    bonusCar->setVisible(track->bonusCar >= 0);

    // Reads mShownTrack, so it must come after the assignment above.
    const bool unlocked = isShownTrackUnlocked();
    play->setVisible(unlocked);
    if (unlocked)
        play->setLocalizedText("PLAY");
    lock->setVisible(!unlocked);
    // Filled from the left: 2 medals give two stars and one empty slot.
    for (int32_t i = 0; i < kStars; ++i)
        mStars[i]->setImageFilename(i < medals ? "images/level_star.png" : "images/level_star_slot.png");

    // Times of 0 and below, such as the -1 used without player data, all become 0 and show as
    // dashes.
    const float x = std::max(time, 0.0f);
    best->setLocalizedText(x != 0.0f ? format("BEST: %s", formatRaceTime(x).c_str()).c_str() : "BEST: --:--");
}

bool cProMapSelectWindow::isShownTrackUnlocked() const
{
    const cUserData* user = progress();
    return user && user->isProTrackUnlocked(mShownTrack);
}

void cProMapSelectWindow::onButton(Tesk::cWidget* button)
{
    switch (button->getTag())
    {
    case kPreviousTag:
        showPreviousTrack();
        break;
    case kNextTag:
        showNextTrack();
        break;
    case kPlayTag:
    case kBoardTag:
        if (isShownTrackUnlocked())
        {
            // The track is not passed along, as showTrack has already made it the current pro
            // track; the story window passes 0 here instead of 1.
            if (mDock)
                mDock->startRace(1);
        }
        else if (button->getTag() == kBoardTag)
        {
            const sProTrackInfo* track = catalog() ? catalog()->getProTrack(mShownTrack) : nullptr;
            // A track the catalog does not know gets an empty title instead of a null name.
            auto* box =
                new cMessageBox(format("%s", track ? track->name.c_str() : "").c_str(),
                                "TRACK LOCKED. FINISH THE PREVIOUS TRACKS TO UNLOCK THIS ONE.", 0, false, 50.0f);
            box->addButton(0, "OK", Tesk::eGuiKey::Back, kWhite);
            box->show();
        }
        break;
    default:
        break;
    }
}
