#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiTextEntry.h"

#include <cstdint>
#include <string>

namespace Tesk
{
class cSprite;
class cSysLabel;
} // namespace Tesk

// The one-line text entry popup (car names, search texts): a dimmed screen, a dark bar with the
// text in the system font (any script) and a blinking caret after it. It takes the keyboard while
// it lives: SDL text input starts with the popup and stops when it finishes or goes. Typed text
// arrives as text events and stays valid UTF-8 within the maximum number of characters; an event
// that would break either is dropped whole; delete-backward removes the last whole character.
// Return, key 256, the desktop's back key (Escape, which stands in for dismissing the on-screen
// keyboard) or the keyboard going away finish it: the finished event fires once with the popup,
// whose text the listeners read, and the popup removes itself. It takes every event that reaches
// it, so nothing behind it reacts.
//
// Children (z, tag): dimmer (0, 999), bar (0, 999), text (100, 1), caret (100, 2). Main thread only.
class cTextInput : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cTextInput*>;
    using tFinishedEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kDimmerTag = 999;
    static constexpr int32_t kTextTag = 1;
    static constexpr int32_t kCaretTag = 2;
    static constexpr int32_t kDoneKey = 256;
    static constexpr int32_t kFontSize = 48;
    // The line the bar, text and caret sit on, in the 960 x 640 design.
    static constexpr float kLineY = 480.0f;

    // The initial text is kept up to its first invalid byte and the maximum length (in characters).
    // Builds the popup and shows the keyboard.
    cTextInput(const std::string& initialText, int32_t maxLength);
    // Hides the keyboard when the popup still holds it.
    ~cTextInput() override;

    // Puts the popup on top of the GUI root.
    void show();

    bool onEvent(Tesk::sGuiEvent& event) override;

    tFinishedEvent& getFinishedEvent() { return mFinishedEvent; }
    const std::string& getText() const { return mEntry.getText(); }
    int32_t getMaxLength() const { return int32_t(mEntry.getMaxLength()); }
    bool isFinished() const { return mFinished; }
    bool holdsKeyboard() const { return mHoldsKeyboard; }
    Tesk::cSysLabel* getLabel() const { return mLabel; }
    Tesk::cSprite* getCaret() const { return mCaret; }

private:
    void setKeyboard(bool visible);
    void textChanged();
    void finish();

    tFinishedEvent mFinishedEvent;
    Tesk::cGuiTextEntry mEntry;
    Tesk::cSysLabel* mLabel = nullptr; // held by the widget tree
    Tesk::cSprite* mCaret = nullptr;   // held by the widget tree
    bool mFinished = false;
    bool mHoldsKeyboard = false;
};
