// The garage window's reward part: the rewards races earned, presented one after another (a banner,
// a tap, the farm stages the reward), then the farm's progress, the end-game screen, the cars won on
// challenge tracks and the bonus car.
#include "game/menus/cGarageWindow.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cButton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cMessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// The pointer can be null, so each caller tests it and then skips its step or falls back to a
// default.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

// The presented index moves on by one and is saved.
void countPresented(IMenuApplication* app)
{
    if (cUserData* progress = service<cUserData>())
    {
        // mGiftsOpened is the number of rewards already presented, so with 3 opened, reward 4 is
        // due. Saving at each step keeps a restart from going through the same reward again.
        ++progress->mGiftsOpened;
        saveAll(app);
    }
}

bool isLivingReward(const sRewardInfo* reward)
{
    return reward && (reward->type == eRewardType::Animals || reward->type == eRewardType::Car);
}

// The first AddCar action decides, its argument read as a decimal number: "12" gives 12. Text
// without a number gives 0, the same as a reward with no such action.
int32_t rewardVehicleOf(const sRewardInfo& reward)
{
    for (const sRewardAction& action : reward.actions)
        if (action.type == eRewardActionType::AddCar)
            return int32_t(std::strtol(action.argument.c_str(), nullptr, 10));
    return 0;
}

Tesk::cGuiFiniteTimeAction* moveBy(float x, float y, float seconds)
{
    return Tesk::cGuiLinearBy::create(Tesk::cWidget::getPropertyPosition(), Tesk::sGuiVec2(x, y),
                                      Tesk::eGuiEase::Linear, seconds, 1.0f);
}

Tesk::cGuiFiniteTimeAction* fadeTo(float opacity, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

Tesk::cEventQueue* guiQueue()
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    return gui ? &gui->getEventQueue() : nullptr;
}

Tesk::cWidget* guiRoot()
{
    Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    return gui ? gui->getRootWidget() : nullptr;
}
} // namespace

void cGarageWindow::build()
{
    showBonusCarButton();
    const cUserData* progress = service<cUserData>();
    // The percentage at opening is where later counting starts: if rewards raise it from 40 to 43,
    // the next progress box counts those three steps.
    mShownProgress = progress ? progress->getGarageProgressPercent() : 0;
    if (progress && progress->mGiftsOpened >= progress->mGiftsEarned)
        showProgressBox();
}

void cGarageWindow::subscribe()
{
    // The window owns its listeners weakly: they go with it, and it never reaches a farm that may
    // have gone before it.
    IGarageHub* farm = world();
    // Repeated calls add nothing for the same farm, since a second pair of listeners would deliver
    // each event twice. A farm at another address gets its own pair.
    if (!farm || farm == mSubscribedWorld)
        return;
    farm->getRewardStagedEvent().addListener(fastdelegate::MakeDelegate(this, &cGarageWindow::onRewardStaged), this);
    farm->getViewReadyEvent().addListener(fastdelegate::MakeDelegate(this, &cGarageWindow::onViewReady), this);
    mSubscribedWorld = farm;
}

// True means a banner is up and waits for a tap. False means there is nothing to show, and the
// caller has to end the series, as onViewReady does with finishRewards.
bool cGarageWindow::presentNextReward()
{
    cUserData* progress = service<cUserData>();
    const cGameData* data = service<cGameData>();
    if (!progress)
        return false;
    // Rewards already paid are counted and passed over. With 3 opened, 6 earned, coins as rewards
    // 4 and 5 and animals as 6, two rounds raise the count to 5 and the third leaves with 6 as the
    // current reward.
    for (;;)
    {
        if (progress->mGiftsOpened >= progress->mGiftsEarned)
            return false;
        const sRewardInfo* reward = data ? data->getReward(progress->mGiftsOpened + 1) : nullptr;
        // Stored even for a reward that is then passed over; a non-null value makes finishRewards
        // bring back the overview camera.
        mCurrentReward = reward;
        if (!reward)
        {
            // A number without data is counted too, otherwise each later call would stop at it
            // again.
            countPresented(applicationOf(mDock));
            return false;
        }
        // Coins and craftium were paid with the race; an owned car was paid in coins there.
        const bool paid = reward->type == eRewardType::Coins || reward->type == eRewardType::Craftium ||
                          (reward->type == eRewardType::Car && progress->hasVehicle(rewardVehicleOf(*reward)));
        if (!paid)
            break;
        countPresented(applicationOf(mDock));
    }
    if (mCurrentReward->type == eRewardType::Skins)
        mSkinStep = 0;
    showBanner(mCurrentReward->description);
    return true;
}

void cGarageWindow::showBanner(const std::string& text)
{
    removeChildByTag(kBonusCarTag);
    removeChildByTag(kBannerTag);
    const float bottom = getSafeBottomLeft().y;
    const float right = getSafeTopRight().x;
    auto* banner = new Tesk::cSprite("images/top_panel_bg.png");
    banner->setScaleX(20.0f);
    banner->setAnchorPoint({0.5f, 0.0f});
    // The banner starts one image height below the safe area and rises by that height: a 60-unit
    // image goes from bottom - 60 to bottom in half a second.
    const float height = banner->getContentSize().y;
    banner->setPosition(right / 2.0f, bottom - height);
    addChildWithTag(banner, 0, kBannerTag);
    banner->runAction(moveBy(0.0f, height, 0.5f));

    auto* label = new Tesk::cMultiLabel(Tesk::sGuiText(text.c_str(), true), "fonts/font_small.fnt", right);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(30.0f, 30.0f);
    // Undoes the banner's stretch, which its children inherit: 20 x 0.05 = 1, so the text keeps
    // its normal width.
    label->setScaleX(0.05f);
    banner->addChild(label, 0);

    // One catcher serves the whole series: the first banner adds it, later ones find it by its
    // tag, and finishRewards removes it.
    if (Tesk::cWidget* root = guiRoot(); root && !root->getChildByTag(kTapCatcherTag))
    {
        auto* catcher = new Tesk::cDockLayout(Tesk::eDockMode::FitWidth, Tesk::sGuiVec2(960.0f, 640.0f), false);
        catcher->setEventHandler(fastdelegate::MakeDelegate(this, &cGarageWindow::onTapCatcherEvent), this);
        root->addChildWithTag(catcher, 1000, kTapCatcherTag);
    }
    mWaitingForTap = true;
    if (IGarageHub* farm = world())
        farm->setHotSpotsEnabled(false);
}

bool cGarageWindow::onTapCatcherEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    if (event.type != Tesk::eGuiEventType::TouchBegan || !mWaitingForTap)
        return true;
    mWaitingForTap = false;
    if (Tesk::cWidget* banner = getChildByTag(kBannerTag))
    {
        // Without its tag the leaving banner is not found by showBanner's removal, so it can
        // finish sliding out while the next one comes in.
        banner->setTag(-1);
        banner->runAction(new Tesk::cGuiSequence(moveBy(0.0f, -200.0f, 0.4f), new Tesk::cGuiRemove()));
    }
    IGarageHub* farm = world();
    if (farm && isLivingReward(mPreviousReward))
        farm->setAvatarWalking(false);
    // From here on mPreviousReward is the reward being staged, and finishView goes by it when it
    // resets the view.
    mPreviousReward = mCurrentReward;
    const cUserData* progress = service<cUserData>();
    if (farm && progress)
    {
        // Set before the call, because onRewardStaged drops an event that arrives while the flag
        // is off, even one fired from inside presentReward.
        mStaging = true;
        farm->presentReward(progress->mGiftsOpened + 1);
    }
    return true;
}

void cGarageWindow::onRewardStaged()
{
    // Only the staging this window asked for.
    if (!mStaging)
        return;
    mStaging = false;
    mAwaitingView = true;
    // Counted only now that it is staged: if the game closes while the banner still waits for its
    // tap, this reward is presented again.
    countPresented(applicationOf(mDock));
    Tesk::cEventQueue* queue = guiQueue();
    const int32_t type = mCurrentReward ? mCurrentReward->type : 0;
    // Skins wait 1.5 s for the first outfit, animals and cars stay in view for 2 s, and other
    // kinds go on at once. Without an event queue each kind takes the last branch, so the series
    // does not hang on a timer that cannot run.
    if (mCurrentReward && type == eRewardType::Skins && queue)
        queue->addEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::showNextSkin), this,
                        Tesk::eEventFlags::OneShot, 1.5f);
    else if ((!mCurrentReward || isLivingReward(mCurrentReward)) && queue)
        queue->addEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::finishView), this, Tesk::eEventFlags::OneShot,
                        2.0f);
    else
        finishView(0.0f);
}

// Handles one outfit per run and queues itself again. With two actions the outfits appear 1.5 s
// and 2.5 s after staging, and the run at 3.5 s restores the player's own and ends the step.
void cGarageWindow::showNextSkin(float)
{
    IGarageHub* farm = world();
    Tesk::cEventQueue* queue = guiQueue();
    if (mCurrentReward && mSkinStep < int32_t(mCurrentReward->actions.size()))
    {
        const int32_t skin =
            int32_t(std::strtol(mCurrentReward->actions[size_t(mSkinStep)].argument.c_str(), nullptr, 10));
        if (farm)
            for (int32_t part = 0; part < 3; ++part)
                farm->setPlayerSkin(skin, part);
        playMenuSound("sounds/swing.wav", 0.75f);
        ++mSkinStep;
        if (queue)
        {
            queue->addEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::showNextSkin), this,
                            Tesk::eEventFlags::OneShot, 1.0f);
            return;
        }
    }
    // The player's own outfit again.
    if (farm)
        farm->setPlayerSkins();
    finishView(0.0f);
}

// The time argument is unused; it lets the event queue call this as a timer. The series goes on
// only when the farm answers the reset with its view-ready event, in onViewReady.
void cGarageWindow::finishView(float)
{
    const bool animate =
        isLivingReward(mPreviousReward) || (mPreviousReward && mPreviousReward->type == eRewardType::Skins);
    if (IGarageHub* farm = world())
        farm->resetView(animate);
}

void cGarageWindow::onViewReady()
{
    // Only a view reset that follows a staged reward may move the series on.
    if (!mAwaitingView)
        return;
    mAwaitingView = false;
    if (!presentNextReward())
        finishRewards();
}

void cGarageWindow::finishRewards()
{
    showBonusCarButton();
    IGarageHub* farm = world();
    if (mCurrentReward)
    {
        mCurrentReward = nullptr;
        if (farm)
        {
            farm->setAvatarWalking(false);
            farm->setOverviewCamera();
            farm->focusSpot(IGarageHub::kSpotOverview, true);
        }
    }
    // With the flags off, a staged or view-ready event that arrives late is ignored.
    mPreviousReward = nullptr;
    mWaitingForTap = false;
    mStaging = false;
    mAwaitingView = false;
    if (farm)
        farm->setHotSpotsEnabled(true);
    if (Tesk::cWidget* root = guiRoot())
        root->removeChildByTag(kTapCatcherTag);
    showProgressBox();
    // The guide gives way when a car box has just opened, so the two do not come up together.
    if (!checkChallengeCars())
        showGuide();
}

// --- the farm's progress and the end of the game ---

void cGarageWindow::showProgressBox()
{
    const cUserData* progress = service<cUserData>();
    const int32_t goal = progress ? progress->getGarageProgressPercent() : 0;
    if (!world() || goal <= 0)
        return;
    const float bottom = getSafeBottomLeft().y;
    auto* box = new Tesk::cSprite("images/progress_bg.png");
    box->setAnchorPoint({0.5f, 0.0f});
    box->setPosition(getSafeTopRight().x / 2.0f, bottom - 250.0f);
    addChild(box, 100);
    box->runAction(new Tesk::cGuiSequence(moveBy(0.0f, 250.0f, 0.75f), new Tesk::cGuiDelay(2.5f), fadeTo(0.0f, 0.5f),
                                          new Tesk::cGuiRemove()));

    // Counting starts at the last shown figure if that is lower: 40 shown and a goal of 43 start
    // at 40. A negative, equal or higher figure starts at the goal, and the label then stays as it
    // is.
    const int32_t start = mShownProgress >= 0 && mShownProgress < goal ? mShownProgress : goal;
    char text[32];
    std::snprintf(text, sizeof(text), "Progress: %d%%", int(start));
    auto* label = new Tesk::cLabel(Tesk::sGuiText(text, true), "fonts/font_small.fnt");
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(230.0f, 22.0f);
    box->addChildWithTag(label, 0, kProgressLabelTag);
    // 3.25 s is the box's 0.75 s rise plus its 2.5 s stay, so label and box fade together.
    label->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(3.25f), fadeTo(0.0f, 0.5f)));

    if (start < goal)
    {
        mProgressCount = start;
        mProgressStart = start;
        mProgressElapsed = 0.0f;
        mProgressGoal = goal;
        if (Tesk::cEventQueue* queue = guiQueue())
            queue->addEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::countProgress), this, 0, 0.0f);
    }
    mShownProgress = goal;
}

// The whole count takes 1.5 s whatever the distance: from 40 to 43 a step lasts 0.5 s, so after
// 1.1 s the label reads 42. The lower bound of 1 keeps the division from meeting a zero.
void cGarageWindow::countProgress(float dt)
{
    // One a period; a slow frame catches up with the steps it spans.
    const float period = 1.5f / float(std::max(mProgressGoal - mProgressStart, 1));
    mProgressElapsed += dt;
    // The small addend makes up for rounding when the summed frame times land just short of a
    // step, and the minimum stops a long frame from running past the goal.
    const int32_t count = std::min(mProgressGoal, mProgressStart + int32_t(mProgressElapsed / period + 0.001f));
    if (count == mProgressCount)
        return;
    mProgressCount = count;
    if (auto* label = getChildAs<Tesk::cLabel>(this, kProgressLabelTag))
    {
        char text[32];
        std::snprintf(text, sizeof(text), "Progress: %d%%", int(mProgressCount));
        label->setText(Tesk::sGuiText(text, true));
    }
    if (mProgressCount < mProgressGoal)
        return;
    if (Tesk::cEventQueue* queue = guiQueue())
        queue->removeEvent(fastdelegate::MakeDelegate(this, &cGarageWindow::countProgress));
    // Only a count that arrives at 100 gets here. showProgressBox starts none when 100 was already
    // shown, so opening the window in a finished game does not repeat the screen.
    if (mProgressGoal >= 100)
        openEndGame();
}

void cGarageWindow::openEndGame()
{
    Tesk::cWidget* root = guiRoot();
    if (!root || root->getChildByTag(kEndGameTag))
        return;
    auto* screen = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, Tesk::sGuiVec2(960.0f, 640.0f), true);
    screen->setEventHandler(fastdelegate::MakeDelegate(this, &cGarageWindow::onEndGameEvent), this);
    root->addChildWithTag(screen, 1001, kEndGameTag);
    const Tesk::sGuiVec2 topRight = screen->getSafeTopRight();
    auto* background = new Tesk::cSprite("images/upgrade_bg.png");
    // Stretches the background to 1000 units, so a 500-unit image gets a factor of 2. An image
    // without a width is left unscaled to avoid dividing by zero.
    if (background->getContentSize().x > 0.0f)
        background->setScaleXY({1000.0f / background->getContentSize().x, 2.0f});
    background->setPosition(topRight.x / 2.0f, topRight.y / 2.0f);
    screen->addChild(background, 10);
    auto* picture = new Tesk::cSprite("images/endgame.png");
    picture->setPosition(480.0f, 320.0f);
    screen->addChild(picture, 11);
    auto* skip = new Tesk::cSprite("images/intro/button_skip_intro.png");
    skip->setAnchorPoint({1.0f, 0.0f});
    skip->setActive(false);
    skip->setPosition(topRight.x - 4.0f, screen->getSafeBottomLeft().y + 4.0f);
    screen->addChild(skip, 12);
}

bool cGarageWindow::onEndGameEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event)
{
    if (event.type != Tesk::eGuiEventType::TouchBegan || !widget || widget->getTag() != kEndGameTag)
        return true;
    // The fading screen now fails the tag test above, so a second touch cannot open another
    // message box.
    widget->setTag(-1);
    widget->setEventHandler(nullptr);
    fadeOutWidgetTree(widget, true, 0.0f, 0.4f);
    Tesk::cSmartPtr<cMessageBox> box = new cMessageBox(
        Tesk::sGuiText("THERE IS MORE"),
        Tesk::sGuiText("THE GAME IS NOT OVER YET, GO TO CHALLENGE AND BEAT THE RECORDS, OR BUILD YOUR OWN CARS IN THE "
                       "GARAGE!"),
        2, false, 0.0f);
    box->show();
    return true;
}

// --- cars won ---

bool cGarageWindow::checkChallengeCars()
{
    const cUserData* progress = service<cUserData>();
    const cGameData* data = service<cGameData>();
    if (!progress || !data)
        return false;
    // The first match ends the search, so one car is offered per call; another one earned waits
    // for a later call, when the first is owned.
    for (const int32_t id : kChallengeCarTracks)
    {
        // A track qualifies when it has a bonus car (negative means none), the player's time earns
        // a medal above 0 and the car is not owned yet.
        const sProTrackInfo* track = data->getProTrack(id);
        if (!track || track->bonusCar < 0 || track->getMedal(progress->getProTrackTime(id)) <= 0 ||
            progress->hasVehicle(track->bonusCar))
            continue;
        char text[256];
        std::snprintf(text, sizeof(text), "YOU GOT A NEW CAR FOR COMPLETING #FFC000CHALLENGE - %s #FFFFFF!",
                      track->name.c_str());
        Tesk::cSmartPtr<cMessageBox> box =
            new cMessageBox(Tesk::sGuiText("CAR UNLOCKED!"), Tesk::sGuiText(text, true), 0, false, 0.0f);
        box->addButton(0, Tesk::sGuiText("OK"));
        box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cGarageWindow::onChallengeCarAnswer), this);
        box->show();
        // The answer handler receives only the box, so the car is remembered here and given once
        // the box is answered.
        mPendingChallengeCar = track->bonusCar;
        return true;
    }
    return false;
}

void cGarageWindow::onChallengeCarAnswer(cMessageBox*)
{
    // Taken and reset before the car is given, so one offer yields one car; -1 means nothing is
    // pending, while 0 counts as a vehicle.
    const int32_t vehicle = mPendingChallengeCar;
    mPendingChallengeCar = -1;
    if (vehicle >= 0)
        giveCar(vehicle);
}

void cGarageWindow::giveCar(int32_t vehicleId)
{
    removeChildByTag(kBonusCarTag);
    IGarageHub* farm = world();
    if (farm)
        farm->giveVehicle(vehicleId);
    // Does not depend on the farm: without one the car is still saved, and only showing it is
    // skipped.
    if (cUserData* progress = service<cUserData>())
        progress->addVehicleAndSave(vehicleId);
    if (farm)
    {
        farm->showUserCar(vehicleId);
        farm->focusSpot(IGarageHub::kSpotCarSelect, true);
    }
}

void cGarageWindow::showBonusCarButton()
{
    const cUserData* progress = service<cUserData>();
    // Both build and finishRewards call this, and the tag test keeps a second button from stacking
    // on the first.
    if (!progress || progress->hasVehicle(kBonusVehicle) || getChildByTag(kBonusCarTag))
        return;
    auto* button = new Tesk::cButton("images/giftcar.png", Tesk::sGuiText(), nullptr);
    button->setAnchorPoint({1.0f, 0.0f});
    button->setPosition(getSafeTopRight().x, 0.0f);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cGarageWindow::onBonusCarClicked), this);
    addChildWithTag(button, 1, kBonusCarTag);
}

void cGarageWindow::onBonusCarClicked(Tesk::cWidget*)
{
    Tesk::cSmartPtr<cMessageBox> box = new cMessageBox(
        Tesk::sGuiText("GET BONUS CAR"),
        Tesk::sGuiText("LIKE US ON #FFFF80FACEBOOK#BASE OR CHECK OUT OUR #FFFF80GAMES#BASE TO UNLOCK THIS VEHICLE!"), 0,
        false, 50.0f);
    // onBonusCarAnswer tells the buttons apart by these tags: 0 drops the offer, 1 and 2 choose
    // the page.
    box->addButton(0, Tesk::sGuiText("CANCEL"));
    box->addButton(1, Tesk::sGuiText("LIKE"));
    box->addButton(2, Tesk::sGuiText("VISIT US"));
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cGarageWindow::onBonusCarAnswer), this);
    box->show();
}

void cGarageWindow::onBonusCarAnswer(cMessageBox* box)
{
    const int32_t tag = box ? box->getPressedTag() : 0;
    if (tag != 1 && tag != 2)
        return;
    // The social page or the maker's store page; the car only when the page could be opened.
    const Tesk::cSettings* settings = service<Tesk::cSettings>();
    // Missing settings give an empty address, which is handled below like a page that did not
    // open.
    const std::string url = settings ? settings->getString(tag == 1 ? "social_url_1" : "developer_store_url") : "";
    cDeviceAndSystem* device = cDeviceAndSystem::mInstance;
    if (url.empty() || !device || !device->openURL(url.c_str(), tag == 1, {}))
    {
        Tesk::logMessage(Tesk::kLogInfo, "Garage: the page for the bonus car could not be opened");
        return;
    }
    giveCar(kBonusVehicle);
}
