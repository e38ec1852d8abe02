/*
 * Fills one board with a story track and sells locked tracks for coins. makeWidgets creates the
 * widgets once and ends in showTrack, which writes a track's name, picture, price, chests and best
 * distance into them. showTrack also sets mShownTrack, which the button and unlock methods read to
 * know which track is meant. A press on the button or the board starts a race if the track is
 * owned; otherwise askUnlock puts up a question whose answer comes back to onUnlockAnswer, which
 * pays, adds the track, shows it again and saves.
 */
#include "game/menus/cMapSelectWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

const Tesk::sGuiColor3f kWhite(1.0f, 1.0f, 1.0f);
// Chest i carries the tag kFirstChestTag + i, so three chests take tags 11 to 13. A larger count
// needs the tags after 13 to stay free and room for the extra pictures in the score box.
constexpr int32_t kChests = 3;

// Fetched anew on each use and null while no catalog exists, so callers test the result unless a
// track count above 0 has already proved it.
cGameData* catalog()
{
    return cSingleton<cGameData>::mSingleton;
}

cUserData* progress()
{
    return cSingleton<cUserData>::mSingleton;
}

// Whole metres driven at best; 0 for a track never driven or not unlocked.
int32_t bestMetres(int32_t id)
{
    // The cast cuts off any fraction: 999.7 on a track of length 1000 gives 999, which does not
    // yet count as finished.
    const cUserData* user = progress();
    return user ? int32_t(user->getTrackBestDistance(id)) : 0;
}

// The catalog position of a story track, -1 when it has none.
int32_t trackIndex(int32_t id)
{
    // Ids need not match positions, hence the search. Without a catalog the loop condition is
    // false at once and the result is -1.
    const cGameData* data = catalog();
    for (int32_t i = 0; data && i < data->getTrackCount(); ++i)
        if (data->getTrackAt(i)->id == id)
            return i;
    return -1;
}

std::string format(const char* pattern, const char* text)
{
    // The pattern must hold exactly one %s. Text beyond 255 characters is cut off, and the
    // returned string is a copy, so the local buffer may go.
    char line[256];
    std::snprintf(line, sizeof(line), pattern, text);
    return line;
}

} // namespace

cMapSelectWindow::cMapSelectWindow(IDock* dock) : cTrackSelectWindow(dock, Tesk::eDockMode::FitInsideCentredX) {}

cMapSelectWindow::~cMapSelectWindow() = default;

int32_t cMapSelectWindow::getTrackCount() const
{
    const cGameData* data = catalog();
    return data ? data->getTrackCount() : 0;
}

int32_t cMapSelectWindow::getTrackIdAt(int32_t index) const
{
    // The index must lie in 0 to getTrackCount() - 1. That count is 0 without a catalog, so a
    // caller that keeps to it never reaches the null pointer here.
    return catalog()->getTrackAt(index)->id;
}

void cMapSelectWindow::makeWidgets()
{
    const float left = getSafeBottomLeft().x, bottom = getSafeBottomLeft().y;
    const float right = getSafeTopRight().x, top = getSafeTopRight().y;
    addArrows(kPreviousTag, kNextTag, top * 0.5f);

    Tesk::cButton* board = addBoard(kBoardTag, top * 0.5f);

    auto* name = new Tesk::cLabel("", "fonts/font_small.fnt");
    name->setAnchorPoint({0.5f, 1.0f});
    name->setPosition(260.0f, 50.0f);
    board->addChildWithTag(name, 2, kNameTag);

    auto* picture = new Tesk::cSprite("images/track_sahara.png");
    picture->setAnchorPoint({0.5f, 0.5f});
    picture->setPosition(264.0f, 138.0f);
    board->addChildWithTag(picture, 1, kPictureTag);

    auto* scoreBox = new Tesk::cSprite("images/track_score_bg.png");
    scoreBox->setAnchorPoint({0.0f, 0.0f});
    scoreBox->setPosition(19.0f, 56.0f);
    board->addChildWithTag(scoreBox, 10, kScoreBoxTag);

    // This text, like the button's UNLOCK, is a placeholder that showTrack replaces; it stays only
    // if the catalog does not know the track.
    auto* best = new Tesk::cLabel("BEST: 0M", "fonts/font_small.fnt");
    best->setAnchorPoint({0.0f, 0.0f});
    best->setPosition(10.0f, 14.0f);
    scoreBox->addChildWithTag(best, 10, kBestTag);

    for (int32_t i = 0; i < kChests; ++i)
    {
        auto* chest = new Tesk::cSprite("images/level_chest.png");
        chest->setAnchorPoint({1.0f, 0.0f});
        // Anchored at their right edges, the chests end at x 380, 430 and 480 in the score box.
        chest->setPosition(380.0f + 50.0f * float(i), 4.0f);
        scoreBox->addChildWithTag(chest, 10, kFirstChestTag + i);
    }

    const float boardHeight = board->getContentSize().y;
    auto* play = new cButtonNormal("images/button.png", "UNLOCK");
    play->setTextOffset({0.0f, -13.0f});
    play->setAnchorPoint({0.5f, 0.5f});
    // Centred across the safe area and halfway between its bottom and the board's lower edge. With
    // bottom 0, top 640 and a board 400 high, that edge is at 320 - 200 = 120 and the button
    // stands at y 60.
    play->setPosition((left + right) * 0.5f, (bottom + top * 0.5f - boardHeight * 0.5f) * 0.5f);
    listen(play);
    addChildWithTag(play, 0, kPlayTag);

    auto* price = new Tesk::cMultiLabel("", "fonts/font_small.fnt", 250.0f);
    price->setAnchorPoint({0.5f, 1.0f});
    price->setPosition(120.0f, 40.0f);
    play->addChildWithTag(price, 5, kPriceTag);

    // Open on the track to unlock next when the current one is finished.
    int32_t id = 0;
    if (const cUserData* user = progress())
        id = user->getCurrentTrack();
    const cGameData* data = catalog();
    const sTrackInfo* current = data ? data->getTrack(id) : nullptr;
    // Moves on only when the next track is still locked: with 1000 m driven on a track of length
    // 1000, a locked successor is shown. If there is no successor, or the player owns it, the
    // current track stays.
    if (current && bestMetres(id) >= current->length)
    {
        const int32_t index = trackIndex(id);
        const sTrackInfo* following = index >= 0 ? data->getTrackAt(index + 1) : nullptr;
        if (following && !(progress() && progress()->hasTrack(following->id)))
            id = following->id;
    }
    // This also makes the track the player's current one, even when it is the locked successor
    // chosen above.
    showTrack(id);
}

void cMapSelectWindow::showTrack(int32_t id)
{
    cUserData* user = progress();
    // Stored before the catalog lookup, so an id the catalog lacks is still remembered while the
    // widgets keep what they showed before.
    if (user)
        user->setCurrentTrack(id);
    mShownTrack = id;
    const sTrackInfo* track = catalog() ? catalog()->getTrack(id) : nullptr;
    if (!track)
        return;
    // The play button hangs directly on the window; the other widgets sit deeper, on the board,
    // the score box or the button. One missing widget ends the update before anything is changed
    // on the screen.
    auto* name = getChildAs<Tesk::cLabel>(this, kNameTag);
    auto* picture = getChildAs<Tesk::cSprite>(this, kPictureTag);
    auto* best = getChildAs<Tesk::cLabel>(this, kBestTag);
    auto* play = getDirectChildAs<Tesk::cButton>(this, kPlayTag);
    auto* price = getChildAs<Tesk::cMultiLabel>(this, kPriceTag);
    if (!name || !picture || !best || !play || !price)
        return;

    name->setLocalizedText(track->name.c_str());
    picture->setImageFilename(format("images/track_%s.png", track->theme.c_str()).c_str());

    const bool unlocked = user && user->hasTrack(id);
    if (unlocked)
    {
        price->setVisible(false);
        play->setLocalizedText("PLAY");
        play->setTextOffset({0.0f, 0.0f});
    }
    else
    {
        char text[64];
        // The escape \x01 ends at '#', which is not a hex digit. A digit or a letter from A to F
        // right behind it would be read as part of the escape.
        std::snprintf(text, sizeof(text), "#ffffff\x01#BASE%d", int(track->price));
        price->setLocalizedText(text);
        price->setVisible(true);
        // The price is raised to at least 0 before the cast, since a negative one would turn into
        // a huge unsigned number that no purse could cover. No player data counts as too few
        // coins.
        const bool short_ = !user || user->getCurrency(eCurrency::Coins) < uint32_t(std::max(track->price, 0));
        const float x = short_ ? 0.0f : 1.0f;
        // Red when the coins fall short, white otherwise: 300 coins against a price of 500 give
        // (1, 0, 0), 500 coins give (1, 1, 1).
        price->setColor({1.0f, x, x});
        play->setLocalizedText("UNLOCK");
        play->setTextOffset({0.0f, 13.0f});
    }
    for (int32_t i = 0; i < kChests; ++i)
    {
        auto* chest = getChildAs<Tesk::cSprite>(this, kFirstChestTag + i);
        if (!chest)
            continue;
        chest->setVisible(unlocked);
        // unlocked is true only when user is not null, so user needs no test of its own here.
        if (unlocked)
            chest->setImageFilename(user->isTrackChestCollected(id, i) ? "images/level_chest.png"
                                                                       : "images/level_chest_slot.png");
    }

    const int32_t h = bestMetres(id);
    char value[32];
    if (h == 0)
        std::snprintf(value, sizeof(value), "N/A");
    else
        std::snprintf(value, sizeof(value), "%dM", int(h));
    // For a length of 1000, a best of 0 reads "BEST: N/A", 640 reads "BEST: 640M" and 1000 or more
    // reads "FINISHED". The string from format lives until the end of this statement, so its
    // c_str() is still valid during the call.
    best->setLocalizedText(h < track->length ? format("BEST: %s", value).c_str() : "FINISHED");
}

void cMapSelectWindow::onButton(Tesk::cWidget* button)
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
        // Without player data this goes to askUnlock, which then returns without a box.
        if (progress() && progress()->hasTrack(mShownTrack))
        {
            // No track id is passed: showTrack has already stored the shown track as the player's
            // current one.
            if (mDock)
                mDock->startRace(0);
        }
        else
            askUnlock();
        break;
    default:
        break;
    }
}

void cMapSelectWindow::askUnlock()
{
    const cUserData* user = progress();
    const sTrackInfo* track = catalog() ? catalog()->getTrack(mShownTrack) : nullptr;
    if (!user || !track || user->hasTrack(mShownTrack))
        return;
    const std::string title = format("UNLOCK %s", track->name.c_str());
    const int32_t price = std::max(track->price, 0);
    if (user->getCurrency(eCurrency::Coins) < uint32_t(price))
    {
        auto* box = new cMessageBox(title.c_str(),
                                    "YOU DO NOT HAVE THE REQUIRED COINS TO UNLOCK THIS TRACK! EARN MORE BY PLAYING!", 0,
                                    false, 50.0f);
        // No listener is needed, as the box takes itself off the screen after any press.
        box->addButton(0, "OK", Tesk::eGuiKey::Back, kWhite);
        box->show();
        return;
    }
    // Kept so that YES pays exactly the sum the question named, never below 0.
    mAskedPrice = price;
    char question[128];
    std::snprintf(question, sizeof(question), "WOULD YOU LIKE TO UNLOCK THIS LEVEL FOR \x01#FFC000%d?", int(price));
    auto* box = new cMessageBox(title.c_str(), question, 0, false, 50.0f);
    // Both answers use the overload without a key code, so no key is bound to either.
    box->addButton(kAnswerNo, "NO", kWhite);
    box->addButton(kAnswerYes, "YES", kWhite);
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cMapSelectWindow::onUnlockAnswer), this);
    box->show();
}

void cMapSelectWindow::onUnlockAnswer(cMessageBox* box)
{
    cUserData* user = progress();
    // The box is modal, so the arrows cannot change mShownTrack between question and answer: the
    // price asked and the track added belong together.
    if (box->getPressedTag() != kAnswerYes || !user)
        return;
    // Paid first: a track is never unlocked for coins the player no longer has.
    if (!user->spendCurrency(eCurrency::Coins, uint32_t(mAskedPrice)))
    {
        Tesk::logMessage(Tesk::kLogWarning, "Track select: %d coins no longer available, track %d stays locked",
                         int(mAskedPrice), int(mShownTrack));
        return;
    }
    playMenuSound("sounds/cash.wav", 0.75f);
    user->addTrack(mShownTrack);
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        config->setInt("OtherTracksTutorialState", 1);
    // Shown again as unlocked: PLAY, no price, its empty chest slots.
    showTrack(mShownTrack);
    // Saved last, once the coins, the new track and the tutorial setting have all changed.
    if (IMenuApplication* app = applicationOf(mDock))
        app->saveAll();
}
