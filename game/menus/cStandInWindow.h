#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <string>

class IDock;

// What a stand-in window offers.
struct sStandInWindowDesc
{
    // The window's registry name, shown large in its middle.
    const char* name = "";
    // The top panel's title; empty for none.
    const char* title = "";
    // The one button's caption, or null for no button.
    const char* caption = nullptr;
    // The button opens this window...
    const char* opens = nullptr;
    // ...or, when no window is named, starts a race of this mode (0 story, 1 challenge).
    int raceMode = -1;
    bool backButton = true;
    // The window the back button opens.
    const char* backTo = "garage";
    // A second button (tag 2, below the first) and the window it opens, or null for none.
    const char* otherCaption = nullptr;
    const char* otherOpens = nullptr;
};

// A plain window in place of one not built yet: its name in the middle and, where the real window
// leads on, a button or two that go the same ways, so the flow through the menus can be walked.
// Button tags 1 and 2.
class cStandInWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    cStandInWindow(IDock* dock, const sStandInWindowDesc& desc);

    void show() override;
    void hide(bool remove) override;
    void build() override;
    bool hasBackButton() override { return mDesc.backButton; }
    void onBack() override;
    std::string getTitle() override { return mTitle; }
    Tesk::cWidget* getWidget() override { return this; }

    const std::string& getName() const { return mName; }

private:
    void addButton(const std::string& caption, float x, float y, int32_t tag);
    void onButton(Tesk::cWidget* button);

    IDock* mDock;
    sStandInWindowDesc mDesc;
    // Copies: the description's texts may be temporaries.
    std::string mName;
    std::string mTitle;
    std::string mCaption;
    std::string mOpens;
    std::string mBackTo;
    std::string mOtherCaption;
    std::string mOtherOpens;
};
