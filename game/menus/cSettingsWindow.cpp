/*
 * Builds a two-page options window and turns taps and slider drags into settings that are stored
 * and applied at once. The constructor lays out the backdrop and hooks up the account's sign-in
 * event; build then adds the controls and joins the GUI root, so setApplication has to come
 * between the two. Buttons report to onButton, which picks the action by tag, and sliders to
 * onSliderChanged and onSliderFinished. The controls hang under two parents, the window itself and
 * mPages, and getControl searches both. A sign-in may answer at once or later through the event,
 * and both paths end in setCloudFileImage.
 */
#include "game/menus/cSettingsWindow.h"

#include "engine/core/cConfig.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSlider.h"
#include "engine/gui/cSprite.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/net/cDeviceAndSystem.h"
#include "engine/platform/shell/CCDirector.h"
#include "game/data/cUserData.h"
#include "game/menus/IMenuApplication.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"
#include "game/menus/cCreditsWindow.h"
#include "game/online/cAppRater.h"

#include <algorithm>
#include <cmath>

namespace
{

// Indexed by the detail level 0 to 2. The clamp in currentDetail and the modulo in changeDetail
// both rely on there being three names.
constexpr const char* kDetailNames[] = {"LOW", "MEDIUM", "HIGH"};
// Offsets from the middle of the safe area: with the middle at 540, labels end at x 360 and
// controls are placed at x 620.
constexpr float kLabelOffset = -180.0f;
constexpr float kControlOffset = 80.0f;
constexpr float kDotY = 60.0f;
constexpr float kDotSpacing = 20.0f;
constexpr float kSnapSpeed = 200.0f;
// The slider's parts in "images/slider.png".
const Tesk::sGuiImageRect kSliderTrack{4.0f, 0.0f, 380.0f, 32.0f};
const Tesk::sGuiImageRect kSliderThumb{460.0f, 0.0f, 36.0f, 60.0f};

// The result is null while the service does not exist, so callers test it before use.
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}

// Does nothing for a sprite that has no image.
void linearFilter(Tesk::cSprite* sprite)
{
    if (Tesk::cImage* image = sprite->getImage())
        image->setFilter(1, 1);
}

// The level is forced into 0 to 2 so that it can index kDetailNames: a reported 5 gives 2. Without
// an application it counts as 2, HIGH.
int32_t currentDetail(const IMenuApplication* app)
{
    return std::clamp(app ? app->getDetailLevel() : 2, 0, 2);
}

} // namespace

// A null account is replaced by the default one, so mAccount can be used without a test elsewhere.
// No control exists yet after this; build makes them.
cSettingsWindow::cSettingsWindow(std::unique_ptr<ICloudFileAccount> account)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {1080.0f, 640.0f}, true),
      mAccount(account ? std::move(account) : makeCloudFileAccount())
{
    // The backdrop covers the whole screen, while the bar and title hang from the safe area's top
    // so that a notch does not cover them.
    const Tesk::sGuiVec2 screenLow = getScreenBottomLeft();
    const Tesk::sGuiVec2 screenHigh = getScreenTopRight();
    const float safeTop = getSafeTopRight().y;

    auto* background = new Tesk::cSprite("images/upgrade_bg.png");
    background->setAnchorPoint({0.0f, 0.0f});
    const float imageHeight = background->getContentSize().y;
    // The height is stretched to the screen's: an image 512 high on a screen 640 high is scaled by
    // 1.25. An image that reports no height keeps scale 1, which avoids a division by zero.
    background->setScaleXY({200.0f, imageHeight > 0.0f ? (screenHigh.y - screenLow.y) / imageHeight : 1.0f});
    linearFilter(background);
    background->setPosition(screenLow);
    addChild(background, 0);

    auto* bar = new Tesk::cSprite("images/top_panel_bg.png");
    bar->setAnchorPoint({0.5f, 1.0f});
    bar->setScaleX(60.0f);
    bar->setPosition(540.0f, safeTop);
    addChild(bar, 0);

    auto* title = new Tesk::cLabel("SETTINGS", "fonts/font_small.fnt");
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(540.0f, safeTop - 14.0f);
    addChild(title, 1);

    // Loaded now, so the button can switch to it without a hitch when the sign-in answers.
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
        mLogoutImage = gui->loadImage(kLogoutImage);
    setEventHandler(fastdelegate::MakeDelegate(this, &cSettingsWindow::onWindowEvent), this);
    // The sign-in can answer before build has run. setCloudFileImage then finds no button and
    // returns, and build picks the right image from isSignedIn.
    mAccount->getLoginEvent().addListener(fastdelegate::MakeDelegate(this, &cSettingsWindow::onLogin), this);
}

// Defined here because the header merely forward-declares types its smart pointers hold, and this
// file includes their full definitions.
cSettingsWindow::~cSettingsWindow() = default;

// The tag is what onButton switches on, so a new button needs a tag of its own and a case there.
// The parent is either the window or mPages, and x and y are in that parent's coordinates.
Tesk::cButton* cSettingsWindow::addButton(Tesk::cWidget* parent, const char* image, const char* text, float x, float y,
                                          int32_t tag)
{
    auto* button = new cButtonNormal(image, text);
    button->setPosition(x, y);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cSettingsWindow::onButton), this);
    parent->addChildWithTag(button, 1, tag);
    return button;
}

// mPages must exist before this is called. A missing configuration or key shows the slider at
// full, 1.0.
Tesk::cSlider* cSettingsWindow::addSlider(float x, float y, int32_t tag, const char* configKey)
{
    auto* slider = new Tesk::cSlider("images/slider.png", kSliderTrack, kSliderThumb, 0);
    slider->setEndMargin(4.0f);
    const Tesk::cConfig* config = service<Tesk::cConfig>();
    // The starting value is set before the listeners are attached, so it does not reach
    // onSliderChanged or onSliderFinished as if the player had moved the slider.
    slider->setValue(config ? config->getFloatOr(configKey, 1.0f) : 1.0f);
    slider->setPosition(x, y);
    slider->getChangedEvent().addListener(fastdelegate::MakeDelegate(this, &cSettingsWindow::onSliderChanged), this);
    slider->getFinishedEvent().addListener(fastdelegate::MakeDelegate(this, &cSettingsWindow::onSliderFinished), this);
    mPages->addChildWithTag(slider, 1, tag);
    return slider;
}

// The anchor is the label's right edge, so x is where the text ends and longer texts grow to the
// left. Rows whose label is never looked up pass tag -1.
void cSettingsWindow::addRowLabel(const char* text, const char* font, float x, float y, int32_t tag)
{
    auto* label = new Tesk::cLabel(text, font);
    label->setAnchorPoint({1.0f, 0.5f});
    label->setPosition(x, y);
    mPages->addChildWithTag(label, 1, tag);
}

// Call once, after setApplication: the detail button's text is read from mApp here. The order
// inside matters too, since addSlider and addRowLabel put their widgets into mPages.
void cSettingsWindow::build()
{
    const float a = getSafeBottomLeft().x;
    const float width = getSafeTopRight().x - a;
    const float middle = a + width * 0.5f;
    mPageWidth = width;

    auto* back = addButton(this, "images/button_back.png", "", a, getSafeTopRight().y, kBackTag);
    back->setAnchorPoint({0.0f, 1.0f});
    back->setTouchMargins(20.0f, 20.0f, 20.0f, 20.0f);
    back->setKeyCode(Tesk::eGuiKey::Back);

    mPages = new Tesk::cScrollArea({width, 640.0f});
    mPages->setPaging({width, 0.0f}, {0.0f, 0.0f}, kSnapSpeed);
    // Two pages side by side: with a width of 1080 the content is 2160 wide, and the offsets 0 and
    // 1080 show the first and second page.
    mPages->setScrollContentSize({2.0f * width, 640.0f}, true);
    addChildWithTag(mPages, 0, kPagesTag);

    // The first page: volumes and switches, labels right-aligned left of the controls.
    const float labelX = middle + kLabelOffset, controlX = middle + kControlOffset;
    addRowLabel("SOUND", "fonts/font_small.fnt", labelX, 520.0f, -1);
    addSlider(controlX, 515.0f, kSoundTag, "FxVolume");
    addRowLabel("MUSIC", "fonts/font_small.fnt", labelX, 425.0f, -1);
    addSlider(controlX, 420.0f, kMusicTag, "MusicVolume");
    addRowLabel("GFX DETAIL", nullptr, labelX, 330.0f, kDetailLabelTag);
    addButton(mPages, "images/button.png", kDetailNames[currentDetail(mApp)], controlX, 330.0f, kDetailTag);
    addRowLabel("POWER SAVE", nullptr, labelX, 235.0f, -1);
    const Tesk::cConfig* config = service<Tesk::cConfig>();
    addButton(mPages, "images/button.png", onOff(config && config->getIntOr("PowerSaveMode", 0) != 0), controlX, 235.0f,
              kPowerSaveTag);
    addRowLabel("CLOUD SYNC", nullptr, labelX, 140.0f, -1);
    const cUserData* progress = service<cUserData>();
    addButton(mPages, "images/button.png", onOff(progress && progress->isCloudSaveOn()), controlX, 140.0f,
              kCloudSyncTag);

    // The second page: a grid of two columns, rows 150 apart.
    const float x1 = width + a + 0.35f * width, x2 = width + a + 0.65f * width;
    addButton(mPages, "images/button.png", "RATE IT!", x1, 500.0f, kRateTag);
    addButton(mPages, "images/button.png", "CREDITS", x2, 500.0f, kCreditsTag);
    addButton(mPages, mAccount->isSignedIn() ? kLogoutImage : kLoginImage, "", x1, 350.0f, kCloudFileTag);
    addButton(mPages, "images/facebook_icon.png", "", x1 - 80.0f, 200.0f, kSocial1Tag);
    addButton(mPages, "images/twitter_icon.png", "", x1 + 80.0f, 200.0f, kSocial2Tag);

    auto* dot1 = new Tesk::cSprite("images/tick_selected.png");
    dot1->setPosition(middle - kDotSpacing, kDotY);
    // The dots are children of the window, not of mPages, so they stay in place while the pages
    // scroll.
    addChildWithTag(dot1, 0, kDot1Tag);
    auto* dot2 = new Tesk::cSprite("images/tick_not_selected.png");
    dot2->setPosition(middle + kDotSpacing, kDotY);
    addChildWithTag(dot2, 0, kDot2Tag);
    if (Tesk::cGuiManager* gui = service<Tesk::cGuiManager>())
    {
        // The dots follow the scroll offset from this queued event, so swipes, snaps and key steps
        // need no code of their own to update them.
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cSettingsWindow::refreshDots), this, 0, 0.0f);
        if (Tesk::cWidget* root = gui->getRootWidget())
            root->addChild(this, kTopZ);
    }
}

// Tags are searched on the window first and then on the pages, so a tag must be unique across
// both. Before build the result is null.
Tesk::cWidget* cSettingsWindow::getControl(int32_t tag) const
{
    if (Tesk::cWidget* direct = getChildByTag(tag))
        return direct;
    return mPages ? mPages->getChildByTag(tag) : nullptr;
}

int32_t cSettingsWindow::getPage() const
{
    if (!mPages || mPageWidth <= 0.0f)
        return 0;
    // Half a page is the turning point: with a width of 1080, offset 539 is still page 0 and 540
    // is page 1.
    return mPages->getScrollOffset().x >= mPageWidth * 0.5f ? 1 : 0;
}

void cSettingsWindow::showPage(int32_t page)
{
    if (!mPages)
        return;
    // A snap towards the page, as a flick would leave it.
    mPages->setVelocity({0.0f, 0.0f});
    // Page numbers outside 0 and 1 go to the nearest page: 5 becomes 1, which is offset 1080 for a
    // width of 1080.
    mPages->snapTo({float(std::clamp(page, 0, 1)) * mPageWidth, 0.0f});
}

void cSettingsWindow::refreshDots(float)
{
    const float x = mPages ? mPages->getScrollOffset().x : 0.0f;
    const auto light = [this](int32_t tag, bool selected) {
        const char* image = selected ? "images/tick_selected.png" : "images/tick_not_selected.png";
        auto* dot = getDirectChildAs<Tesk::cSprite>(this, tag);
        // The image is set again only when its name differs, so a dot that already shows the right
        // state is left alone.
        if (dot && dot->getImageFilename() != image)
            dot->setImageFilename(image);
    };
    light(kDot1Tag, x < kPageDotSplit);
    light(kDot2Tag, x > kPageDotSplit);
}

// Each key or shoulder button names a page outright instead of moving by one, so pressing Gas on
// the second page stays there.
bool cSettingsWindow::onWindowEvent(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    // The arrows (and the controller's shoulders) step between the pages.
    if (event.type == Tesk::eGuiEventType::KeyDown &&
        (event.getKeyCode() == Tesk::eGuiKey::Brake || event.getKeyCode() == Tesk::eGuiKey::Gas))
        showPage(event.getKeyCode() == Tesk::eGuiKey::Gas ? 1 : 0);
    else if (event.type == Tesk::eGuiEventType::ControllerButtonPressed &&
             (event.getButton() == Tesk::eGuiControllerButton::LeftShoulder ||
              event.getButton() == Tesk::eGuiControllerButton::RightShoulder))
        showPage(event.getButton() == Tesk::eGuiControllerButton::RightShoulder ? 1 : 0);
    // Modal: nothing behind the window takes input.
    return true;
}

void cSettingsWindow::onButton(Tesk::cWidget* widget)
{
    // The cast is unchecked; it holds because addButton, which creates cButtonNormal objects, is
    // what attaches this handler.
    auto* button = static_cast<Tesk::cButton*>(widget);
    switch (button->getTag())
    {
    case kBackTag:
    {
        // Listeners may let go of the window and removeFromParent drops the tree's hold on it, so
        // this reference keeps it alive until the block ends. Nothing after the block may touch a
        // member.
        Tesk::cSmartPtr<cSettingsWindow> hold(this);
        mClosedEvent.fire(this);
        removeFromParent();
        break;
    }
    case kRateTag:
        if (cAppRater* rater = service<cAppRater>())
            rater->openReviewPage();
        break;
    case kCreditsTag:
    {
        auto* credits = new cCreditsWindow();
        // The window is hidden, not removed, while the credits are open, so its page and controls
        // are kept. onCreditsClosed shows it again; without this listener it would stay hidden.
        credits->getClosedEvent().addListener(fastdelegate::MakeDelegate(this, &cSettingsWindow::onCreditsClosed),
                                              this);
        credits->build();
        mCredits = credits;
        setVisible(false);
        break;
    }
    case kSocial1Tag:
        openSocialPage("social_url_1");
        break;
    case kSocial2Tag:
        openSocialPage("social_url_2");
        break;
    case kPowerSaveTag:
    {
        Tesk::cConfig* config = service<Tesk::cConfig>();
        // A missing configuration or key counts as off, so the first tap switches power save on.
        const bool on = !(config && config->getIntOr("PowerSaveMode", 0) != 0);
        if (config)
            config->setInt("PowerSaveMode", on ? 1 : 0);
        button->setLocalizedText(onOff(on));
        // The interval is seconds per frame: 30 frames a second with power save on, 60 with it
        // off.
        cocos2d::CCDirector::sharedDirector()->setAnimationInterval(on ? 1.0 / 30.0 : 1.0 / 60.0);
        break;
    }
    case kCloudSyncTag:
    {
        cUserData* progress = service<cUserData>();
        if (!progress)
            break;
        progress->setCloudSaveOn(!progress->isCloudSaveOn());
        // The text is read back from the progress after the change, so the button shows the state
        // that is really held.
        button->setLocalizedText(onOff(progress->isCloudSaveOn()));
        if (IMenuApplication* app = mApp)
            app->saveAll();
        break;
    }
    case kDetailTag:
        changeDetail();
        break;
    case kCloudFileTag:
        if (mAccount->isSignedIn())
        {
            setCloudFileImage(false);
            // Unlinking shows the login image straight away, without waiting for an event.
            mAccount->unlink();
        }
        else if (mAccount->authorize() == ICloudFileAccount::kSignedIn)
            setCloudFileImage(true);
        break;
    default:
        break;
    }
}

// Steps to the next level and wraps: LOW, MEDIUM, HIGH, then (2 + 1) % 3 = 0, LOW again.
void cSettingsWindow::changeDetail()
{
    const int32_t level = (currentDetail(mApp) + 1) % 3;
    if (auto* button = dynamic_cast<Tesk::cButton*>(getControl(kDetailTag)))
        button->setLocalizedText(kDetailNames[level]);
    if (IMenuApplication* app = mApp)
    {
        // A start that crashes with the new level falls back to the lowest.
        app->setSafeModeMarker();
        app->setDetailLevel(level);
        app->applyRenderPipeline(false);
    }
    // Stays set even if further taps return to the first level, because resources were unloaded on
    // the way. In the loop below, unloading keeps the Horde3D handle valid, so h3dNextResource can
    // carry on from it; 0 ends the walk.
    mDetailChanged = true;
    // Pipelines and shaders load again, built for the new level, when next used.
    for (const int type : {int(H3DResTypes::Pipeline), int(H3DResTypes::Shader)})
        for (H3DRes res = h3dNextResource(type, 0); res != 0; res = h3dNextResource(type, res))
            if (h3dIsResLoaded(res))
                h3dUnloadResource(res);
    Tesk::logMessage(Tesk::kLogInfo, "Settings: graphics detail %d", int(level));
}

// The address is looked up by key in the settings. Missing settings and an empty value are treated
// alike: a log line and no page.
void cSettingsWindow::openSocialPage(const char* settingKey)
{
    const Tesk::cSettings* settings = service<Tesk::cSettings>();
    const std::string url = settings ? settings->getString(settingKey) : std::string();
    if (url.empty())
    {
        Tesk::logMessage(Tesk::kLogInfo, "Settings: no %s set", settingKey);
        return;
    }
    if (cDeviceAndSystem* device = cDeviceAndSystem::mInstance)
        device->openURL(url.c_str(), true, {});
}

// Nothing is stored while the thumb moves; onSliderFinished writes the value once at the end.
void cSettingsWindow::onSliderChanged(Tesk::cWidget* slider)
{
    // Dragging a slider never swipes the pages.
    if (mPages && slider->getParent() == mPages)
        mPages->dropTrackedTouch();
}

// A slider without kSoundTag is taken for the music slider, so a third slider would need its own
// case. The value is stored even when there is no audio engine to apply it to.
void cSettingsWindow::onSliderFinished(Tesk::cWidget* widget)
{
    auto* slider = static_cast<Tesk::cSlider*>(widget);
    const bool sound = slider->getTag() == kSoundTag;
    const float value = slider->getValue();
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
        config->setFloat(sound ? "FxVolume" : "MusicVolume", value);
    Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>();
    if (audio && sound)
        audio->setSoundVolume(value);
    else if (audio)
        audio->setMusicVolume(value);
    // What is heard now, as OpenAL holds it (the music's gain; -1 while no track is loaded).
    Tesk::logMessage(Tesk::kLogInfo, "Settings: %s volume %.2f (music gain %.2f)", sound ? "sound" : "music",
                     double(value), double(audio ? audio->getMusicGain() : -1.0f));
}

// A failed or cancelled sign-in changes nothing, so the button keeps offering the login.
void cSettingsWindow::onLogin(int result)
{
    if (result == ICloudFileAccount::kSignedIn)
        setCloudFileImage(true);
}

void cSettingsWindow::setCloudFileImage(bool signedIn)
{
    auto* button = dynamic_cast<Tesk::cButton*>(getControl(kCloudFileTag));
    if (!button)
        return;
    // The image loaded in the constructor is preferred; if it could not be loaded, the logout
    // image is set by file name like the login one.
    if (signedIn && mLogoutImage)
        button->setImage(mLogoutImage.get());
    else
        button->setImageFilename(signedIn ? kLogoutImage : kLoginImage);
}

// Runs from the credits window's closed event and undoes what the credits case of onButton did.
void cSettingsWindow::onCreditsClosed(cCreditsWindow*)
{
    mCredits.reset();
    setVisible(true);
}
