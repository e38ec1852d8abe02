/*
 * Runs a modal one-line text entry from its first key to its end. The constructor builds the
 * strips, label and caret and takes the keyboard; from then on onEvent drives everything. Text and
 * delete events change mEntry, and textChanged copies the result to the label and moves the caret.
 * The ways to end meet in finish, which mFinished lets through once, while mHoldsKeyboard records
 * whether the keyboard is still ours to hide.
 */
#include "game/menus/cTextInput.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/cSysLabel.h"
#include "engine/platform/shell/CCEGLView.h"

namespace
{

Tesk::cSprite* blackStrip(Tesk::cImage* white, const Tesk::sGuiVec2& scale, const Tesk::sGuiVec2& position)
{
    auto* strip = new Tesk::cSprite(white);
    strip->setScaleXY(scale);
    strip->setColor({0.0f, 0.0f, 0.0f});
    strip->setOpacity(0.5f);
    strip->setPosition(position);
    return strip;
}

Tesk::cGuiFiniteTimeAction* fadeTo(float opacity, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

} // namespace

// A negative maximum becomes 0 before the cast, since size_t(-1) would be a huge limit.
cTextInput::cTextInput(const std::string& initialText, int32_t maxLength)
    : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, {960.0f, 640.0f}, true),
      mEntry(initialText, size_t(maxLength > 0 ? maxLength : 0))
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    Tesk::cImage* white = gui ? gui->getWhiteImage() : nullptr;
    addChildWithTag(blackStrip(white, {1000.0f, 1000.0f}, {160.0f, 240.0f}), 0, kDimmerTag);
    addChildWithTag(blackStrip(white, {1000.0f, 14.0f}, {480.0f, kLineY}), 0, kDimmerTag);

    mLabel = new Tesk::cSysLabel(mEntry.getText().c_str(), kFontSize);
    mLabel->setPosition(480.0f, kLineY);
    addChildWithTag(mLabel, 100, kTextTag);

    mCaret = new Tesk::cSprite(white);
    mCaret->setScaleY(10.0f);
    // One blink lasts 0.7 s: 0.1 fading out, 0.2 hidden, 0.1 fading in and 0.3 fully shown.
    mCaret->runAction(new Tesk::cGuiRepeatForever(new Tesk::cGuiSequence(
        fadeTo(0.0f, 0.1f), new Tesk::cGuiDelay(0.2f), fadeTo(1.0f, 0.1f), new Tesk::cGuiDelay(0.3f))));
    addChildWithTag(mCaret, 100, kCaretTag);
    // Needs both mLabel and mCaret, so it follows their creation.
    textChanged();
    setKeyboard(true);
}

cTextInput::~cTextInput()
{
    // A popup removed by someone else must not leave the keyboard up: while it is, the desktop
    // shell delivers no touches.
    setKeyboard(false);
}

void cTextInput::show()
{
    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
        if (Tesk::cWidget* root = gui->getRootWidget())
            root->addChild(this, kTopZ);
}

void cTextInput::setKeyboard(bool visible)
{
    if (mHoldsKeyboard == visible)
        return;
    mHoldsKeyboard = visible;
    cocos2d::CCEGLView::sharedView().setKeyboardVisible(visible);
}

void cTextInput::textChanged()
{
    mLabel->setText(mEntry.getText().c_str());
    // An empty label keeps the size of its last text; the caret then belongs in the middle.
    const float width = mEntry.getText().empty() ? 0.0f : mLabel->getContentSize().x;
    // With the label at x 480, a text 200 wide puts the caret at 480 + 100 + 4 = 584, and an empty
    // one at 484.
    mCaret->setPosition(mLabel->getPosition().x + width * 0.5f + 4.0f, kLineY);
}

bool cTextInput::onEvent(Tesk::sGuiEvent& event)
{
    if (mFinished)
        return true;
    switch (event.type)
    {
    case Tesk::eGuiEventType::KeyDown:
        if (event.getKeyCode() == kDoneKey || event.getKeyCode() == Tesk::eGuiKey::Back)
            finish();
        break;
    case Tesk::eGuiEventType::KeyboardHidden:
        // The keyboard went by itself: it is not ours to hide any more.
        mHoldsKeyboard = false;
        // With the flag already cleared, the setKeyboard(false) inside finish returns without
        // calling the shell.
        finish();
        break;
    case Tesk::eGuiEventType::TextInput:
    {
        // Only the first byte is tested, so an event that starts with a line break ends the entry
        // and the rest of its text is dropped. An empty event yields '\0' without touching its
        // bytes.
        const char first = event.getTextLength() > 0 ? event.getTextBytes()[0] : '\0';
        if (first == '\r' || first == '\n')
            finish();
        else if (mEntry.addTextEvent(event))
            textChanged();
        break;
    }
    case Tesk::eGuiEventType::DeleteBackward:
        if (mEntry.deleteBackward())
            textChanged();
        break;
    default:
        break;
    }
    return true;
}

void cTextInput::finish()
{
    if (mFinished)
        return;
    // Set before the keyboard and the listeners are touched, so an event or a second finish they
    // cause stops at the check and the finished event cannot fire twice.
    mFinished = true;
    setKeyboard(false);
    // Held while the listeners run: one of them may drop the last other reference.
    Tesk::cSmartPtr<cTextInput> hold(this);
    mFinishedEvent.fire(this);
    removeFromParent();
}
