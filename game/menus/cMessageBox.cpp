/*
 * Builds a modal popup and reports which button closed it. The constructor makes the dimmer,
 * popup, title and text; each addButton call then adds an answer and spaces the row again, and
 * show hangs the box on the GUI root. A click on any button, the close button included, runs
 * through onButtonClicked, which records the tag, fires the event and removes the box, so
 * listeners must be added before the player can press.
 */
#include "game/menus/cMessageBox.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"

#include <cmath>

namespace
{

Tesk::cGuiManager* guiManager()
{
    return cSingleton<Tesk::cGuiManager>::mSingleton;
}

} // namespace

cMessageBox::cMessageBox(const Tesk::sGuiText& title, const Tesk::sGuiText& text, int32_t kind, bool withCloseButton,
                         float verticalOffset)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true), mKind(kind),
      mText(text.getText(), true)
{
    // Modal: whatever its own buttons do not take stops here.
    setEventHandler(&Tesk::cWidget::swallowAllEvents);

    Tesk::cGuiManager* gui = guiManager();
    auto* dimmer = new Tesk::cSprite(gui ? gui->getWhiteImage() : nullptr);
    dimmer->setScale(1000.0f);
    dimmer->setColor({0.0f, 0.0f, 0.0f});
    dimmer->setOpacity(0.5f);
    dimmer->setPosition(160.0f, 240.0f);
    addChildWithTag(dimmer, 0, kDimmerTag);

    mPopup = new Tesk::cSprite("images/popup_small.png");
    mPopup->setActive(true);
    // (480, 320) is the middle of the 960 by 640 layout and y grows upwards, so an offset of 50
    // raises the popup's centre to 370.
    mPopup->setPosition(480.0f, 320.0f + verticalOffset);
    addChildWithTag(mPopup, 10, 0);
    const Tesk::sGuiVec2 size = mPopup->getContentSize();

    mTitle = new Tesk::cLabel(title, "fonts/font.fnt");
    mTitle->setAnchorPoint({0.5f, 1.0f});
    mTitle->setPosition(size.x * 0.5f, size.y - 6.0f);
    mPopup->addChild(mTitle, 100);

    // The text stands inside the popup's dark field with some air on both sides (the field's
    // border runs 20 to 24 units in from the popup's edges).
    auto* label = new Tesk::cMultiLabel(mText, "fonts/font_small.fnt", size.x - 2.0f * kTextInset);
    label->setAnchorPoint({0.0f, 0.5f});
    label->setPosition(kTextInset, size.y - 130.0f);
    if (kind == 1)
        label->setAlignment(Tesk::cMultiLabel::kAlignCenter);
    mPopup->addChildWithTag(label, 100, kTextTag);

    if (kind == 2)
    {
        // Starts with no characters visible, so the full text does not flash up before the first
        // tick.
        label->setVisibleCharLimit(0);
        // Bound to the box: the ticker ends with it.
        if (gui)
            gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cMessageBox::onTypingTick), this, 0, 0.0f);
    }

    // The close button is not entered in mButtons: it keeps its own place, and show still adds an
    // OK to a box that has no other button.
    if (withCloseButton)
    {
        auto* close = new cButtonNormal("images/share/button_x.png", "");
        close->setAnchorPoint({1.0f, 1.0f});
        close->setPosition(size.x - 8.0f, 304.0f);
        close->setKeyCode(Tesk::eGuiKey::Back);
        close->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cMessageBox::onButtonClicked), this);
        mPopup->addChildWithTag(close, 1, kCloseTag);
    }
}

cMessageBox::~cMessageBox() = default;

Tesk::cMultiLabel* cMessageBox::getTextLabel() const
{
    return getDirectChildAs<Tesk::cMultiLabel>(mPopup, kTextTag);
}

Tesk::cButton* cMessageBox::addButton(int32_t tag, const Tesk::sGuiText& caption, int32_t keyCode,
                                      const Tesk::sGuiColor3f& textColor)
{
    auto* button = new cButtonNormal(caption);
    if (keyCode != kNoKey)
        button->setKeyCode(keyCode);
    button->setTextColor(textColor);
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cMessageBox::onButtonClicked), this);
    mPopup->addChildWithTag(button, 1, tag);
    mButtons.push_back(button);
    // Every button moves when one is added, so a position a caller set earlier is lost.
    layoutButtons();
    return button;
}

Tesk::cButton* cMessageBox::addButton(int32_t tag, const Tesk::sGuiText& caption, const Tesk::sGuiColor3f& textColor)
{
    return addButton(tag, caption, kNoKey, textColor);
}

Tesk::cButton* cMessageBox::addButton(int32_t tag, const Tesk::sGuiText& caption, int32_t keyCode,
                                      const char* imageFile)
{
    Tesk::cButton* button = addButton(tag, caption, keyCode, Tesk::sGuiColor3f());
    button->setImageFilename(imageFile);
    return button;
}

void cMessageBox::layoutButtons()
{
    // Evenly spread over the middle 90 % of the popup.
    const float width = mPopup->getContentSize().x;
    // Each button stands in the middle of its own equal share. On a popup 500 wide, two buttons
    // get a step of 225 and centres at 137.5 and 362.5, while a single one lands at 250. The sole
    // caller has just added a button, so the size is never 0 here.
    const float step = width * 0.9f / float(mButtons.size());
    for (size_t i = 0; i < mButtons.size(); ++i)
        mButtons[i]->setPosition((float(i) + 0.5f) * step + width * 0.05f, kButtonRowY);
}

void cMessageBox::show()
{
    if (mButtons.empty())
        addButton(0, "OK", Tesk::eGuiKey::Back, Tesk::sGuiColor3f());
    Tesk::cGuiManager* gui = guiManager();
    // From here on the widget tree holds the box, so the caller does not delete it.
    if (gui && gui->getRootWidget())
        gui->getRootWidget()->addChild(this, kTopZ);
}

void cMessageBox::onButtonClicked(Tesk::cWidget* button)
{
    // The tree's reference may go in a listener (a removed parent); the box lives to the end.
    Tesk::cSmartPtr<cMessageBox> keep(this);
    // Set before the event fires, because listeners read it through getPressedTag.
    mPressedTag = button->getTag();
    mButtonEvent.fire(this);
    removeFromParent();
}

void cMessageBox::onTypingTick(float dt)
{
    mTypingTime += dt;
    // The limit comes from the total time, so parts of a character carry over between ticks and
    // the frame rate does not change the speed: 0.04 s shows 0 characters, 0.5 s shows 10.
    if (Tesk::cMultiLabel* label = getTextLabel())
        label->setVisibleCharLimit(uint32_t(std::floor(mTypingTime * kCharsPerSecond)));
}
