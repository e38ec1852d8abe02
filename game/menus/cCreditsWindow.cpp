/*
 * Rolls the credits up the screen again and again until the player goes back. The constructor sets
 * up the background, the texts and the movement; build then adds the back button and puts the
 * window on the GUI root, so a creator has to call it after constructing. Names come from the
 * settings, and the later blocks are placed by the measured height of the one above. roll moves
 * the scroll offset between the limits the constructor computed, and onBack reports the closing
 * and removes the window.
 */
#include "game/menus/cCreditsWindow.h"

#include "engine/core/cSettings.h"
#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSprite.h"
#include "engine/platform/shell/CCApplication.h"
#include "game/menus/cButtonNormal.h"

#include <algorithm>
#include <string>

namespace
{

constexpr const char* kYellow = "#FFFF80";
constexpr const char* kWhite = "#FFFFFF";
constexpr float kWrapWidth = 900.0f;
// Between the roll's blocks of text.
constexpr float kBlockGap = 56.0f;

std::string setting(const char* key)
{
    const Tesk::cSettings* settings = cSingleton<Tesk::cSettings>::mSingleton;
    return settings ? settings->getString(key) : std::string();
}

// A setting's "|"-separated entries as lines.
std::string lines(const std::string& entries)
{
    std::string text = entries;
    for (char& c : text)
        if (c == '|')
            c = '\n';
    return text;
}

void linearFilter(Tesk::cSprite* sprite)
{
    if (Tesk::cImage* image = sprite->getImage())
        image->setFilter(1, 1);
}

// The lowest y of a text hanging from its position.
float bottomOf(const Tesk::cMultiLabel* text)
{
    return text->getPosition().y - text->getContentSize().y;
}

// Anchored at its top centre, so y is the upper edge and the text grows downwards, which bottomOf
// relies on. No font is named; the constructor measures the line pitch with the default font, and
// the two have to agree.
Tesk::cMultiLabel* rollText(const std::string& text, float y)
{
    auto* label = new Tesk::cMultiLabel(text.c_str(), static_cast<const char*>(nullptr), kWrapWidth);
    label->setAnchorPoint({0.5f, 1.0f});
    label->setAlignment(Tesk::cMultiLabel::kAlignCenter);
    label->setMaxWidthIsContentWidth(true);
    label->setPosition(480.0f, y);
    return label;
}

} // namespace

std::string cCreditsWindow::teamText()
{
    // The maker's line, then room for the team picture that hangs below it, then the team.
    return std::string(kYellow) + setting("credits_maker") + kWhite + "\n\n\n\n\n\n" + lines(setting("credits_team"));
}

std::string cCreditsWindow::librariesText()
{
    return std::string(kYellow) + "POWERED BY" + kWhite + "\n" + lines(setting("credits_libraries"));
}

std::string cCreditsWindow::thanksText()
{
    return std::string(kYellow) + "SPECIAL THANKS TO" + kWhite + "\n" + lines(setting("credits_thanks")) +
           "\nAND OUR FAMILIES";
}

cCreditsWindow::cCreditsWindow() : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true)
{
    const Tesk::sGuiVec2 bottomLeft = getSafeBottomLeft();
    const Tesk::sGuiVec2 topRight = getSafeTopRight();
    const float height = topRight.y - bottomLeft.y;

    auto* background = new Tesk::cSprite("images/color_bg.png");
    background->setAnchorPoint({0.0f, 0.0f});
    const float imageHeight = background->getContentSize().y;
    // An image with no height keeps scale 1 instead of causing a division by zero.
    background->setScaleXY({200.0f, imageHeight > 0.0f ? height / imageHeight : 1.0f});
    linearFilter(background);
    background->setPosition(bottomLeft);
    addChild(background, 0);

    mRoll = new Tesk::cScrollArea({960.0f, height});
    mRoll->setScrollContentSize({960.0f, kRollContentHeight}, false);
    mRoll->setPosition(0.0f, bottomLeft.y);
    addChildWithTag(mRoll, 0, kRollTag);

    auto* heading = new Tesk::cLabel("CREDITS", "fonts/font.fnt");
    heading->setPosition(480.0f, -40.0f);
    mRoll->addChild(heading, 100);

    // The blocks follow each other down the roll by the heights their lines take in this font,
    // never closer than the design's places: the team from -90, the picture in the blank lines
    // under the maker's line, the libraries from -500 and the thanks from -660.
    const Tesk::cFont* font = Tesk::cWidget::getDefaultFont();
    const float pitch = font ? float(font->getLineHeight() + font->getRowSpacing()) : 0.0f;
    Tesk::cMultiLabel* team = rollText(teamText(), -90.0f);
    mRoll->addChild(team, 0);
    auto* picture = new Tesk::cSprite("images/velmora_games_da_team.png");
    picture->setAnchorPoint({0.5f, 1.0f});
    // y grows upwards, so min picks the lower place. With a pitch of 40 the picture hangs from
    // min(-130, -144) = -144 and has 200 - 28 = 172 of room, ending at -316 at the lowest; the
    // team's names start at -330, which leaves 14 free above and below.
    picture->setPosition(480.0f, std::min(-130.0f, -90.0f - pitch - kBlockGap * 0.25f));
    const float room = 5.0f * pitch - kBlockGap * 0.5f;
    if (pitch > 0.0f && picture->getContentSize().y > room)
        picture->setScale(room / picture->getContentSize().y);
    linearFilter(picture);
    mRoll->addChild(picture, 0);
    // A team text ending at -400 leaves the libraries at -500; one ending at -620 pushes them down
    // to -676.
    Tesk::cMultiLabel* libraries = rollText(librariesText(), std::min(-500.0f, bottomOf(team) - kBlockGap));
    mRoll->addChild(libraries, 0);
    Tesk::cMultiLabel* thanks = rollText(thanksText(), std::min(-660.0f, bottomOf(libraries) - kBlockGap));
    mRoll->addChild(thanks, 0);
    // The roll starts again once the last line has left the top of the screen.
    const float length = std::max(kRollLength, -bottomOf(thanks) + kBlockGap);
    // The offset runs from 0 down past the length by a full screen height, as the last line has to
    // cross the whole screen: a length of 1456 and a height of 640 give -2096.
    mRoll->setScrollLimits({0.0f, -length - height}, {0.0f, 0.0f});

    cocos2d::CCApplication* app = cocos2d::CCApplication::peekSharedApplication();
    const std::string version = std::string("V") + (app ? app->getVersionString() : "");
    auto* versionLabel = new Tesk::cLabel(version.c_str(), "fonts/font_small.fnt");
    versionLabel->setAnchorPoint({1.0f, 0.0f});
    versionLabel->setPosition(topRight.x - 10.0f, bottomLeft.y + 10.0f);
    addChild(versionLabel, 0);

    setEventHandler(&Tesk::cWidget::swallowAllEvents);
    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cCreditsWindow::roll), this, 0, 0.0f);
}

cCreditsWindow::~cCreditsWindow() = default;

void cCreditsWindow::build()
{
    auto* back = new cButtonNormal("images/button_back.png", "");
    back->setAnchorPoint({0.0f, 1.0f});
    back->setPosition(getSafeBottomLeft().x, getSafeTopRight().y);
    back->setTouchMargins(20.0f, 20.0f, 20.0f, 20.0f);
    back->setKeyCode(Tesk::eGuiKey::Back);
    back->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cCreditsWindow::onBack), this);
    addChildWithTag(back, 1, kBackTag);
    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
        if (Tesk::cWidget* root = gui->getRootWidget())
            root->addChild(this, kTopZ);
}

// While a finger holds the roll, the offset stays where the drag put it. Otherwise it sinks by
// speed times dt, so the pace does not depend on the frame rate, and at the lower limit it jumps
// back to the start.
void cCreditsWindow::roll(float dt)
{
    Tesk::sGuiVec2 offset = mRoll->getScrollOffset();
    if (mRoll->getTrackedTouch() < 0)
    {
        offset.y -= kRollSpeed * dt;
        if (offset.y <= mRoll->getMinOffset().y)
            offset.y = mRoll->getMaxOffset().y;
    }
    mRoll->setScrollOffset(offset);
    // Only this movement and the finger's drag move the texts: no glide after a flick.
    mRoll->setVelocity({});
}

void cCreditsWindow::onBack(Tesk::cWidget*)
{
    // Held because a listener or the removal may drop the last other reference while this method
    // is still running.
    Tesk::cSmartPtr<cCreditsWindow> hold(this);
    mClosedEvent.fire(this);
    removeFromParent();
}
