/*
 * Covers a scene change with a picture and drives the change from a timer. show builds the
 * children and queues onTick, which holds everything back while the cloud save is being fetched
 * and after that counts its own runs: the first fires the ready event, the fifth fires the done
 * event and starts the fade. onCancel does not continue by itself; it only changes the shared
 * cloud state, which the next tick reads. Owners have to be subscribed before the ticks begin,
 * since each event fires once per show.
 */
#include "game/menus/cLoadingWindow.h"

#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "game/menus/cMessageBox.h"

#include <algorithm>

namespace
{

Tesk::cGuiManager* guiManager()
{
    return cSingleton<Tesk::cGuiManager>::mSingleton;
}

// After a delay, the widget's opacity to 0 over the duration.
Tesk::cGuiFiniteTimeAction* fadeOut(float delay, float duration)
{
    return new Tesk::cGuiSequence(
        new Tesk::cGuiDelay(delay),
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f, Tesk::eGuiEase::Linear, duration, 1.0f));
}

} // namespace

cLoadingWindow::cLoadingWindow(bool waitForCloud)
    : Tesk::cDockLayout(Tesk::eDockMode::FitHeight, {1136.0f, 640.0f}, true), mWaitForCloud(waitForCloud)
{}

cLoadingWindow::~cLoadingWindow() = default;

std::string cLoadingWindow::pictureName(bool menuPicture)
{
    if (menuPicture)
        return "images/loading_menu.png";
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    const cGameData* data = cSingleton<cGameData>::mSingleton;
    // Stays null when the progress, the game data or the track is missing, which selects the green
    // picture at the end.
    const std::string* theme = nullptr;
    if (progress && data)
    {
        if (progress->mRaceMode == 1)
        {
            if (const sProTrackInfo* track = data->getProTrack(progress->getCurrentProTrack()))
                theme = &track->theme;
        }
        else if (const sTrackInfo* track = data->getTrack(progress->getCurrentTrack()))
            theme = &track->theme;
    }
    return theme ? "images/loading_" + *theme + ".png" : "images/loading_green.png";
}

void cLoadingWindow::show(bool menuPicture)
{
    // Nothing behind the loading screen takes input.
    setEventHandler(&Tesk::cWidget::swallowAllEvents);

    const Tesk::sGuiVec2 screenLow = getScreenBottomLeft();
    const Tesk::sGuiVec2 screenHigh = getScreenTopRight();
    auto* picture = new Tesk::cSprite(pictureName(menuPicture).c_str());
    picture->setAnchorPoint({0.0f, 0.5f});
    picture->setPosition(screenLow.x, (screenLow.y + screenHigh.y) * 0.5f);
    const float pictureWidth = picture->getContentSize().x;
    // Widens the picture to the screen but never shrinks it: 1420 units of screen over a 1136-unit
    // picture give 1.25, and a narrower screen gives 1. A picture without a width also gets 1,
    // which avoids dividing by zero.
    picture->setScale(pictureWidth > 0.0f ? std::max((screenHigh.x - screenLow.x) / pictureWidth, 1.0f) : 1.0f);
    picture->setOpacity(0.0f);
    picture->runAction(
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 1.0f, Tesk::eGuiEase::Linear, 0.3f, 1.0f));
    addChildWithTag(picture, 0, kPictureTag);

    auto* label = new Tesk::cLabel("LOADING...", static_cast<const char*>(nullptr));
    label->setAnchorPoint({1.0f, 0.0f});
    label->setPosition(getSafeTopRight().x - 15.0f, getSafeBottomLeft().y + 15.0f);
    addChildWithTag(label, 0, kLabelTag);

    Tesk::cGuiManager* gui = guiManager();
    if (!gui)
        return;
    if (gui->getRootWidget())
        gui->getRootWidget()->addChild(this, kZ);
    mTickCount = 0;
    // The first tick comes after 0.4 s, when the picture's 0.3 s fade-in is over.
    gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cLoadingWindow::onTick), this, 0, kTickSeconds);
}

void cLoadingWindow::onTick(float dt)
{
    // Kept alive through the owner's handlers, which may clear the screen.
    Tesk::cSmartPtr<cLoadingWindow> keep(this);
    Tesk::cGuiManager* gui = guiManager();
    if (mWaitForCloud)
    {
        cUserData* progress = cSingleton<cUserData>::mSingleton;
        // Returning from this branch leaves mTickCount alone, so neither event fires during the
        // fetch. The wait adds up in ticks of 0.4 s, and the popup opens once, when the sum passes
        // 4 s.
        if (progress && progress->mCloudLoadState == eCloudLoadState::Fetching)
        {
            mCloudWaitTime += dt;
            if (mCloudWaitTime > kCloudPatienceSeconds && !mCloudPopup.get())
            {
                auto* popup =
                    new cMessageBox("RECEIVING DATA", "PLEASE WAIT! SYNCHRONIZING DATA FROM CLOUD...", 1, false, 0.0f);
                popup->addButton(kCancelTag, "CANCEL", Tesk::sGuiColor3f());
                popup->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cLoadingWindow::onCancel), this);
                mCloudPopup = popup;
                popup->show();
            }
            return;
        }
        if (cMessageBox* popup = mCloudPopup.get())
            popup->removeFromParent();
        mCloudPopup.reset();
        mWaitForCloud = false;
    }

    // count is the value before the increment: 0 fires ready, 1 to 3 only let frames pass, 4 fires
    // done, and later runs do nothing until the window is removed.
    const int32_t count = mTickCount++;
    if (count == 0)
    {
        // From now on every frame: the scene change takes the next four.
        if (gui)
        {
            // The slow timer has to go first, or the handler would stay queued with both periods.
            gui->getEventQueue().removeEvent(fastdelegate::MakeDelegate(this, &cLoadingWindow::onTick));
            gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cLoadingWindow::onTick), this, 0, 0.0f);
        }
        mReady.fire();
    }
    else if (count == 4)
    {
        // Comes after the owner has dropped the old scene on ready and before done brings in the
        // new state.
        if (gui)
            gui->releaseUnusedResources();
        mDone.fire();
        for (int32_t tag : {kPictureTag, kLabelTag})
            if (Tesk::cWidget* child = getChildByTag(tag))
                child->runAction(fadeOut(0.1f, 0.3f));
        // The children are faded out after 0.1 + 0.3 = 0.4 s, so the window leaves once nothing of
        // it can be seen.
        runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.5f), new Tesk::cGuiRemove()));
    }
}

void cLoadingWindow::onCancel(cMessageBox* box)
{
    mCloudPopup.reset();
    Tesk::logMessage(Tesk::kLogInfo, "Sync failed... user canceled");
    if (cUserData* progress = cSingleton<cUserData>::mSingleton)
        progress->mCloudLoadState = eCloudLoadState::Failed;
}
