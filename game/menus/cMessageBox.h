#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/sGuiTypes.h"

#include <cstdint>
#include <vector>

namespace Tesk
{
class cButton;
class cLabel;
class cMultiLabel;
class cSprite;
} // namespace Tesk

// The game's one modal popup: a dimmed screen and a centred popup picture with a title, a text and
// a row of evenly spaced buttons. Callers build it, add their answers, listen to the button event
// and show it; a pressed button's tag is recorded, the event fires with the box and the box takes
// itself off the screen. While it is up nothing behind it receives input.
//
// Kinds: 0 plain, 1 text centred, 2 text typed out at 20 characters per second.
// Children: the dimmer (z 0, tag 999) and the popup (z 10, tag 0); on the popup the title (z 100),
// the text (z 100, tag 1), the buttons (z 1, the caller's tags) and the close button (tag 555).
class cMessageBox : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cMessageBox*>;
    using tButtonEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kDimmerTag = 999;
    static constexpr int32_t kTextTag = 1;
    static constexpr int32_t kCloseTag = 555;
    static constexpr int32_t kNoKey = 321;
    static constexpr float kButtonRowY = 55.0f;
    static constexpr float kTextInset = 36.0f;
    static constexpr float kCharsPerSecond = 20.0f;

    cMessageBox(const Tesk::sGuiText& title, const Tesk::sGuiText& text, int32_t kind, bool withCloseButton,
                float verticalOffset);
    ~cMessageBox() override;

    // A caption button in the row; a key code of 321 means no key. The row is laid out again.
    Tesk::cButton* addButton(int32_t tag, const Tesk::sGuiText& caption, int32_t keyCode,
                             const Tesk::sGuiColor3f& textColor);
    Tesk::cButton* addButton(int32_t tag, const Tesk::sGuiText& caption,
                             const Tesk::sGuiColor3f& textColor = Tesk::sGuiColor3f());
    // White text on the named button picture.
    Tesk::cButton* addButton(int32_t tag, const Tesk::sGuiText& caption, int32_t keyCode, const char* imageFile);
    // Puts the box on top of the GUI root; a box without buttons gets an "OK" (tag 0) that the
    // back key presses too.
    void show();

    tButtonEvent& getButtonEvent() { return mButtonEvent; }
    // The tag of the button that closed the box; -1 until then.
    int32_t getPressedTag() const { return mPressedTag; }
    int32_t getKind() const { return mKind; }
    const char* getText() const { return mText.getText(); }
    Tesk::cSprite* getPopup() const { return mPopup; }
    Tesk::cLabel* getTitleLabel() const { return mTitle; }
    Tesk::cMultiLabel* getTextLabel() const;
    const std::vector<Tesk::cButton*>& getButtons() const { return mButtons; }

private:
    void layoutButtons();
    void onButtonClicked(Tesk::cWidget* button);
    void onTypingTick(float dt);

    tButtonEvent mButtonEvent;
    int32_t mPressedTag = -1;
    Tesk::cSprite* mPopup = nullptr;      // held by the widget tree
    Tesk::cLabel* mTitle = nullptr;       // held by the popup
    std::vector<Tesk::cButton*> mButtons; // held by the popup
    int32_t mKind = 0;
    Tesk::sGuiText mText;
    float mTypingTime = 0.0f;
};
