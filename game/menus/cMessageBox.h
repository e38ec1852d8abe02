#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cWidget.h"

#include <string>
#include <vector>

// The game's modal popup: title, text and buttons; firing its button event with the pressed
// button's tag removes it. Type 3 uses the large popup image, the others the small one.
// Drawing arrives with the widget system; the box already takes its place in the GUI tree.
class cMessageBox : public Tesk::cWidget
{
public:
    using tButtonEvent = Tesk::cEvent<fastdelegate::FastDelegate1<int, void>>;

    cMessageBox(const char* title, const char* message, int type, int flag, float verticalOffset);

    void addButton(const char* text, int tag);
    // Adds an "OK" button (tag 0) when the box has none and puts the box on top of the GUI root.
    void show();
    // A button was pressed: fires the event with its tag, then the box removes itself.
    void pressButton(int tag);

    tButtonEvent& getButtonEvent() { return mButtonEvent; }
    const std::string& getTitle() const { return mTitle; }
    const std::string& getMessage() const { return mMessage; }
    int getType() const { return mType; }
    int getFlag() const { return mFlag; }
    float getVerticalOffset() const { return mVerticalOffset; }
    bool usesLargeImage() const { return mType == 3; }
    size_t getButtonCount() const { return mButtons.size(); }
    const std::string& getButtonText(size_t index) const { return mButtons[index].text; }

private:
    struct sButton
    {
        std::string text;
        int tag;
    };
    std::string mTitle;
    std::string mMessage;
    int mType;
    int mFlag;
    float mVerticalOffset;
    std::vector<sButton> mButtons;
    tButtonEvent mButtonEvent;
};
