/*
 * Builds the main menu over the dimmed farm and sends its button presses on to the dock, the
 * application, the game engine or the social service. The buttons share one click handler, which
 * tells them apart by tag, and a timer keeps the news badge up to date. The settings window and
 * the quit box report back through events: closing the settings brings the farm view back, and
 * only a YES in the quit box asks the application to quit. The dock, the application and the
 * singletons may be absent, in which case the action concerned is skipped.
 */
#include "game/menus/cMainMenuWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cGameStateManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/net/cSocialGaming.h"
#include "engine/root/cGameEngine.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cMessageBox.h"
#include "game/menus/cSettingsWindow.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The row of round buttons spreads over 800 units starting at x 80: four sit at 180, 380, 580, 780.
constexpr float kRowWidth = 800.0f;
constexpr float kRowLeft = 80.0f;
constexpr float kRowY = 120.0f;
constexpr int32_t kRowButtons = 4;

// The configuration key and value that record that this build's first start has been saved.
constexpr const char* kBlockUpdateKey = "BlockUpdate";
constexpr int32_t kBlockUpdateValue = 4;

} // namespace

// The children are built here, once; show only fades the finished window in.
cMainMenuWindow::cMainMenuWindow(IDock* dock)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true), mDock(dock)
{
    build();
}

cMainMenuWindow::~cMainMenuWindow() = default;

// The tag is the button's identity: onButton chooses the action by it, and refreshNews finds the
// news button with it.
Tesk::cButton* cMainMenuWindow::addButton(const char* imageFile, float x, float y, int32_t tag)
{
    auto* button = new cButtonNormal(imageFile, "");
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cMainMenuWindow::onButton), this);
    addChildWithTag(button, 0, tag);
    return button;
}

void cMainMenuWindow::build()
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;

    auto* dimmer = new Tesk::cSprite(gui ? gui->getWhiteImage() : nullptr);
    // The white image is blown up to cover the whole view, tinted black and drawn at half opacity,
    // so the farm shows through darkened.
    dimmer->setScale(1000.0f);
    dimmer->setColor({0.0f, 0.0f, 0.0f});
    dimmer->setOpacity(0.5f);
    dimmer->setPosition(480.0f, 320.0f);
    addChildWithTag(dimmer, 0, kDimmerTag);

    auto* title = new Tesk::cSprite("images/title.png");
    title->setAnchorPoint({0.0f, 1.0f});
    title->setPosition(0.0f, getSafeTopRight().y);
    addChild(title, 0);

    addButton("images/button_play.png", 480.0f, 300.0f, kPlayTag);

    const struct
    {
        const char* image;
        int32_t tag;
    } row[kRowButtons] = {
        {"images/button_news.png", kNewsTag},
        {"images/button_intro.png", kIntroTag},
        {"images/button_gc.png", kGameCenterTag},
        {"images/button_options.png", kSettingsTag},
    };
    for (int32_t i = 0; i < kRowButtons; ++i)
    {
        // Each button sits in the middle of its 200-unit slot: for the second one, 1.5 x 200 + 80
        // = 380.
        const float x = (float(i) + 0.5f) * (kRowWidth / float(kRowButtons)) + kRowLeft;
        Tesk::cButton* button = addButton(row[i].image, x, kRowY, row[i].tag);
        if (row[i].tag != kNewsTag)
            continue;
        // Ten units in from the button's top right corner; badge and number share the point, and
        // the number lies one level higher.
        const Tesk::sGuiVec2 corner(button->getContentSize().x - 10.0f, button->getContentSize().y - 10.0f);
        auto* badge = new Tesk::cSprite("images/badge.png");
        badge->setPosition(corner);
        badge->setVisible(false);
        button->addChildWithTag(badge, 0, kBadgeTag);
        auto* count = new Tesk::cLabel();
        count->setPosition(corner);
        count->setVisible(false);
        button->addChildWithTag(count, 1, kBadgeCountTag);
    }

    // The unseen count is polled ten times a second, so the badge follows it without an event.
    // Badge and number stay hidden until the first run finds unseen news.
    if (gui)
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cMainMenuWindow::refreshNews), this, 0, 0.1f);
    setEventHandler(fastdelegate::MakeDelegate(this, &cMainMenuWindow::onWindowEvent), this);
}

void cMainMenuWindow::show()
{
    if (IGarageHub* world = mDock ? mDock->getGarageWorld() : nullptr)
        world->resetCameraAfterFirstVisit();
    // Runs when the stored value is absent or differs from kBlockUpdateValue, so changing that
    // constant brings about one more save. The value is set before saveAll, so that it is already
    // in place when the save runs, and later calls skip this.
    if (Tesk::cConfig* config = cSingleton<Tesk::cConfig>::mSingleton)
        if (config->getIntOr(kBlockUpdateKey, 0) != kBlockUpdateValue)
        {
            config->setInt(kBlockUpdateKey, kBlockUpdateValue);
            if (IMenuApplication* app = applicationOf(mDock))
                app->saveAll();
        }
    fadeInWidgetTree(this, 0.0f, 0.3f);
}

void cMainMenuWindow::hide(bool remove)
{
    // Over the window that replaces it while it fades.
    if (Tesk::cWidget* parent = getParent())
        parent->reorderChild(this, 6);
    fadeOutWidgetTree(this, remove, 0.0f, 0.3f);
}

void cMainMenuWindow::refreshNews(float)
{
    const IMenuApplication* app = applicationOf(mDock);
    const int unseen = app ? app->getUnseenNewsCount() : 0;
    Tesk::cWidget* news = getChildByTag(kNewsTag);
    auto* badge = getDirectChildAs<Tesk::cSprite>(news, kBadgeTag);
    auto* count = getDirectChildAs<Tesk::cLabel>(news, kBadgeCountTag);
    if (!badge || !count)
        return;
    badge->setVisible(unseen != 0);
    count->setVisible(unseen != 0);
    if (unseen != 0)
    {
        char text[16];
        // The number stops at 9, so 12 unseen items also show as 9.
        std::snprintf(text, sizeof(text), "%d", std::min(unseen, 9));
        // As this runs ten times a second, the label is touched only when its text really changes.
        if (count->getLocalizedText() != text)
            count->setLocalizedText(text);
    }
}

bool cMainMenuWindow::onWindowEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    // The Back key and the controller's B button are treated alike, and both only open the quit
    // box.
    const bool back = (event.type == Tesk::eGuiEventType::KeyDown && event.getKeyCode() == Tesk::eGuiKey::Back) ||
                      (event.type == Tesk::eGuiEventType::ControllerButtonPressed &&
                       event.getButton() == Tesk::eGuiControllerButton::B);
    if (back)
        openQuitBox();
    return true;
}

void cMainMenuWindow::onButton(Tesk::cWidget* button)
{
    switch (button->getTag())
    {
    case kPlayTag:
        if (mDock)
            mDock->openWindow("garage");
        break;
    case kIntroTag:
        if (Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton)
            engine->getStateManager().changeState("intro", "", 0, 0.0f);
        break;
    case kNewsTag:
        if (IMenuApplication* app = applicationOf(mDock))
            app->openNewsPage();
        break;
    case kGameCenterTag:
        if (cSocialGaming* social = cSingleton<cSocialGaming>::mSingleton)
            social->showDashboard(-1);
        break;
    case kSettingsTag:
        openSettings();
        break;
    default:
        break;
    }
}

cSettingsWindow* cMainMenuWindow::openSettings()
{
    auto* settings = new cSettingsWindow();
    settings->setApplication(applicationOf(mDock));
    settings->build();
    settings->getClosedEvent().addListener(fastdelegate::MakeDelegate(this, &cMainMenuWindow::onSettingsClosed), this);
    // The farm is hidden as long as the settings are open; onSettingsClosed shows it again, so
    // that listener has to be in place.
    if (mDock)
        mDock->setWorldViewVisible(false);
    return settings;
}

void cMainMenuWindow::onSettingsClosed(cSettingsWindow* settings)
{
    if (!mDock)
        return;
    mDock->setWorldViewVisible(true);
    // Once for any number of detail changes: the farm is built again for the new pipeline.
    if (settings->isDetailChanged())
        mDock->rebuildGarageWorld();
}

void cMainMenuWindow::openQuitBox()
{
    auto* box = new cMessageBox("EXIT", "\nDO YOU REALLY WANT TO QUIT?", 1, false, 50.0f);
    // NO also answers to Back and, below, to the controller's B. The input that opened the box
    // therefore declines it when pressed again and cannot quit the game by repetition.
    Tesk::cButton* no = box->addButton(kQuitNoTag, "NO", Tesk::eGuiKey::Back, Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
    no->setControllerButton(Tesk::eGuiControllerButton::B);
    box->addButton(kQuitYesTag, "YES", Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
    box->getButtonEvent().addListener(fastdelegate::MakeDelegate(this, &cMainMenuWindow::onQuitAnswer), this);
    box->show();
}

void cMainMenuWindow::onQuitAnswer(cMessageBox* box)
{
    // Any answer other than YES leaves the menu as it was.
    if (box->getPressedTag() != kQuitYesTag)
        return;
    // Not an immediate exit: the orderly quit saves the configuration, progress and quotas first.
    if (IMenuApplication* app = applicationOf(mDock))
        app->requestQuit();
    else
        Tesk::logMessage(Tesk::kLogError, "Main menu: no application to quit");
}
