/*
 * Marks places of the 3D farm with 2D widgets and keeps them in place as the view moves.
 * showGuide() stores the due step's spot in mGuideSpot, clears the old markers, starts the
 * tracking and adds new markers through project(). trackHotSpots() then finds the markers by tag,
 * so those that have removed themselves drop out. With a guide, markers and tracking stay; without
 * one, both end by themselves. The tracking event is bound to this window, so hide() and the
 * destructor take it off the queue.
 */
#include "game/menus/cGarageWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMessageBox.h"
#include "game/online/cAppRater.h"

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// Feature flags of the progress that make a guide step due.
constexpr uint32_t kGarageUnlocked = 0x01;
constexpr uint32_t kChallengeUnlocked = 0x02;
constexpr uint32_t kRaceStarted = 0x04;
constexpr uint32_t kCarHintSeen = 0x10;
constexpr uint32_t kChallengeMapOpened = 0x40;

// Without progress every flag reads as unset, so dueStep() answers with the welcome step.
bool hasFeature(uint32_t bits)
{
    const cUserData* progress = service<cUserData>();
    return progress && progress->hasFeature(bits);
}

// The guide steps in the order they are due: the spot they point at, their configuration key and
// their box.
struct sGuideStep
{
    // An index into kHotSpots, not the step's own number.
    int32_t spot;
    const char* key;
    const char* title;
    const char* text;
};
// The rows must stay in step with the numbers dueStep() returns. Steps 0, 1 and 2 point at spots
// 0, 2 and 3; the wardrobe, spot 1, has no step.
const sGuideStep kSteps[3] = {
    {0, "ShowWelcome", "WELCOME!",
     "LOOK AT YOUR BELOVED #FFC444FARM#FFFFFF, THE #FFC444TORNADO#FFFFFF #FFC444SCATTERED#FFFFFF IT AROUND THE "
     "GLOBE. YOUR QUEST IS TO #FFC444COLLECT#FFFFFF THEM AND #FFC444REBUILD#FFFFFF YOUR FARM!"},
    {2, "ShowCarEditTutorial", "CRAFTING",
     "LET'S BUILD YOUR #FFC444OWN CAR!#FFFFFF TAP THE #FFC444GARAGE#FFFFFF TO GET STARTED!"},
    {3, "ShowChallengeTutorial", "CHALLENGE",
     "#FFC444CHALLENGE#FFFFFF TRACKS ARE NOW #FFC444AVAILABLE#FFFFFF, BEAT YOUR FRIENDS' BEST TIMES!"},
};

// The first due step, or -1.
int32_t dueStep()
{
    // The order is the priority: until a race has started, the other steps wait. Each later step
    // needs one flag set to become due and another still unset to remain so.
    if (!hasFeature(kRaceStarted))
        return 0;
    if (hasFeature(kGarageUnlocked) && !hasFeature(kCarHintSeen))
        return 1;
    if (hasFeature(kChallengeUnlocked) && !hasFeature(kChallengeMapOpened))
        return 2;
    return -1;
}

Tesk::cGuiFiniteTimeAction* opacityTo(float opacity, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

Tesk::cGuiFiniteTimeAction* scaleTo(float scale, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyScale(), scale, Tesk::eGuiEase::Linear, seconds, 1.0f);
}
} // namespace

// A spot's index is also its tag offset and its guide number, so moving a row means changing
// kSteps too. The challenge board has to stay last, because showGuide() ends its loop there while
// challenges are locked.
const cGarageWindow::sHotSpot cGarageWindow::kHotSpots[kHotSpotCount] = {
    {"LEVELS", {13.1f, 0.5f, -14.9f}, {0.0f, 100.0f}},
    {"WARDROBE", {14.25f, 0.5f, -2.28f}, {0.0f, 100.0f}},
    {"GARAGE", {2.28f, 0.5f, 6.84f}, {0.0f, 100.0f}},
    {"CHALLENGE", {-7.41f, 0.5f, 10.26f}, {0.0f, 90.0f}},
};
// The same point as spot 0, so the finger does not jump when trackHotSpots() takes over and
// follows the guided spot.
const Tesk::float3 cGarageWindow::kFingerPoint{13.1f, 0.5f, -14.9f};

cGarageWindow::cGarageWindow(IDock* dock, bool fromMainMenu)
    : Tesk::cDockLayout(Tesk::eDockMode::FitWidth, Tesk::sGuiVec2(960.0f, 640.0f), true), mDock(dock),
      mFromMainMenu(fromMainMenu)
{
    build();
    const Tesk::cConfig* config = service<Tesk::cConfig>();
    // A key not yet stored counts as 1, so a new player gets the welcome.
    const bool welcome = config ? config->getIntOr("ShowWelcome", 1) != 0 : true;
    const cUserData* progress = service<cUserData>();
    const bool allPresented = progress && progress->mGiftsOpened >= progress->mGiftsEarned;
    // With no step due, labels appear at once only when coming from the main menu with all gifts
    // opened. Otherwise they wait for a tap on the farm, which calls showGuide().
    if (welcome || dueStep() >= 0 || (allPresented && mFromMainMenu))
        showGuide();
    // The farm is where the player comes back to between races: the moment to ask for a rating.
    if (cAppRater* rater = service<cAppRater>())
        rater->maybeRequestReview();
}

cGarageWindow::~cGarageWindow()
{
    stopTracking();
}

IGarageHub* cGarageWindow::world() const
{
    return mDock ? mDock->getGarageWorld() : nullptr;
}

void cGarageWindow::show()
{
    subscribe();
    // Moving the stage from 1 to 2 makes this run once, however often the window is shown.
    if (IGarageHub* farm = world(); farm && farm->getFirstVisitStage() == 1)
    {
        farm->setAvatarWalking(true);
        farm->setOverviewCamera();
        farm->setFirstVisitStage(2);
    }
    // Rewards go first: a challenge car is looked for only when no reward was put on show.
    if (!presentNextReward())
        checkChallengeCars();
}

void cGarageWindow::hide(bool remove)
{
    stopTracking();
    if (remove)
        runAction(new Tesk::cGuiRemove());
}

void cGarageWindow::onBack()
{
    // The presentation is ended before the dock switches windows.
    finishRewards();
    if (mDock)
        mDock->openWindow("mainmenu");
}

bool cGarageWindow::project(const Tesk::float3& point, Tesk::sGuiVec2& out)
{
    const IGarageHub* farm = world();
    const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    float x = 0.0f;
    float y = 0.0f;
    if (!farm || !gui || !farm->worldToScreen(point, x, y))
        return false;
    // The farm answers in fractions of the screen: x = 0.5 on a GUI 960 wide is 480, which is then
    // converted to this window's units. On failure `out` is left untouched.
    out = convertToNodeSpace(Tesk::sGuiVec2(x * gui->getSize().x, y * gui->getSize().y));
    return true;
}

void cGarageWindow::showGuide()
{
    mGuideSpot = -1;
    const int32_t step = dueStep();
    if (step >= 0)
    {
        const sGuideStep& guide = kSteps[step];
        mGuideSpot = guide.spot;
        Tesk::cConfig* config = service<Tesk::cConfig>();
        // Only the box is limited to one showing; the step's markers return on each call for as
        // long as the step is due.
        if (config && config->getIntOr(guide.key, 1) != 0)
        {
            config->setInt(guide.key, 0);
            Tesk::cSmartPtr<cMessageBox> box =
                new cMessageBox(Tesk::sGuiText(guide.title), Tesk::sGuiText(guide.text), 2, false, 0.0f);
            box->show();
        }
    }

    // The old event and markers go first, since a tap on the farm may call this while they are
    // still there. The loop relies on labels 16 to 19, circles 20 to 23 and finger 24 forming one
    // unbroken range.
    stopTracking();
    for (int32_t tag = kLabelTag; tag <= kFingerTag; ++tag)
        removeChildByTag(tag);
    mLabelTime = 0.0f;
    startTracking();

    for (int32_t i = 0; i < kHotSpotCount; ++i)
    {
        // Leaving the loop skips nothing else, as the challenge board is the last spot.
        if (i == 3 && !hasFeature(kChallengeUnlocked))
            break;
        Tesk::sGuiVec2 at;
        // A spot behind the camera gets no marker in this call; the tracking moves existing
        // markers but adds none.
        if ((mGuideSpot == -1 || mGuideSpot == i) && project(kHotSpots[i].point, at))
            addLabel(i, at);
    }
    Tesk::sGuiVec2 at;
    if (!hasFeature(kRaceStarted) && project(kFingerPoint, at))
        addFinger(at);
}

void cGarageWindow::addLabel(int32_t index, const Tesk::sGuiVec2& at)
{
    const sHotSpot& spot = kHotSpots[index];
    // It names the spot only: the tap goes through to the farm.
    auto* label = new Tesk::cButton("images/menu_button_bg.png", Tesk::sGuiText(spot.label), nullptr);
    label->setTextOffset({0.0f, 11.0f});
    label->setAnchorPoint({0.5f, 0.0f});
    label->setActive(false);
    label->setPosition(at.x + spot.offset.x, at.y + spot.offset.y);
    addChildWithTag(label, 0, kLabelTag + index);

    auto* circle = new Tesk::cSprite("images/menu_circle.png");
    circle->setPosition(at);
    circle->setActive(false);
    addChildWithTag(circle, 0, kCircleTag + index);

    // A guided circle pulses until the next showGuide() removes it. Without a guide the label is
    // gone after 3.0 + 0.5 = 3.5 seconds, and the circle after three pulses.
    if (mGuideSpot >= 0)
        circle->runAction(new Tesk::cGuiRepeatForever(new cActionCircle(1.0f)));
    else
    {
        label->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(kLabelSeconds), opacityTo(0.0f, kLabelFade),
                                                new Tesk::cGuiRemove()));
        circle->runAction(
            new Tesk::cGuiSequence(new Tesk::cGuiRepeat(3, new cActionCircle(1.0f)), new Tesk::cGuiRemove()));
    }
}

void cGarageWindow::addFinger(const Tesk::sGuiVec2& at)
{
    auto* finger = new Tesk::cSprite("images/tutorial/tutorial_finger.png");
    finger->setAnchorPoint({0.3f, 0.7f});
    finger->setPosition(at);
    finger->setActive(false);
    addChildWithTag(finger, 0, kFingerTag);
    // Both loops last 0.2 + 0.15 + 0.5 + 0.15 = 1 second, so fading and scaling stay together:
    // half opaque at full size, then opaque at 0.8. Changing one delay means changing its twin.
    Tesk::cGuiAction* taps[2] = {
        new Tesk::cGuiRepeatForever(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.2f), opacityTo(0.5f, 0.15f),
                                                           new Tesk::cGuiDelay(0.5f), opacityTo(1.0f, 0.15f))),
        new Tesk::cGuiRepeatForever(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.2f), scaleTo(1.0f, 0.15f),
                                                           new Tesk::cGuiDelay(0.5f), scaleTo(0.8f, 0.15f))),
    };
    finger->runActions(2, taps);
}

// It does not check for an event already queued, so the caller stops the tracking first. mTracking
// is set only when there was a GUI manager to register with.
void cGarageWindow::startTracking()
{
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
    {
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::trackHotSpots), this, 0, 0.0f);
        mTracking = true;
    }
}

void cGarageWindow::stopTracking()
{
    if (!mTracking)
        return;
    // The flag makes repeated calls harmless, as when hide() is followed by the destructor.
    mTracking = false;
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::trackHotSpots));
}

void cGarageWindow::trackHotSpots(float dt)
{
    for (int32_t i = 0; i < kHotSpotCount; ++i)
    {
        Tesk::cWidget* label = getChildByTag(kLabelTag + i);
        Tesk::cWidget* circle = getChildByTag(kCircleTag + i);
        // Label and circle are followed as a pair: once either has removed itself, the other is no
        // longer moved.
        if (!label || !circle)
            continue;
        Tesk::sGuiVec2 at;
        const bool inFront = project(kHotSpots[i].point, at);
        if (inFront)
        {
            label->setPosition(at.x + kHotSpots[i].offset.x, at.y + kHotSpots[i].offset.y);
            circle->setPosition(at);
        }
        // Behind the camera there is no usable position, so the pair is hidden where it last stood
        // and shown again once the point is back in front.
        label->setVisible(inFront);
        circle->setVisible(inFront);
    }
    if (mGuideSpot >= 0)
        if (Tesk::cWidget* finger = getChildByTag(kFingerTag))
        {
            Tesk::sGuiVec2 at;
            // The finger follows the guided spot rather than kFingerPoint. It exists only before
            // the first race, when the guided spot is 0 and the two points agree.
            const bool inFront = project(kHotSpots[mGuideSpot].point, at);
            if (inFront)
                finger->setPosition(at);
            finger->setVisible(inFront);
        }
    mLabelTime += dt;
    // Without a guide the tracking ends as the labels begin to fade, so they stay put during the
    // fade. With a guide it runs until stopTracking() is called from elsewhere.
    if (mLabelTime > kLabelSeconds && mGuideSpot < 0)
        stopTracking();
}
