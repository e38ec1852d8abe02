#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>

class IDock;
class cMessageBox;
class cSettingsWindow;
namespace Tesk
{
class cButton;
}

// The title screen of the menu state ("mainmenu"): the game's title over the dimmed farm, a large
// PLAY button and a row of round buttons (news, intro, Game Center, settings). The top panel is
// hidden while it is current. Game Center shows its dashboard; settings opens the settings window
// over the hidden farm view and rebuilds the farm when its graphics detail changed. It takes every
// event that reaches it, so nothing behind the title screen reacts; the back key (or controller
// button 2) asks whether to quit, and YES ends the program through the application's orderly quit,
// which saves everything first.
//
// Children (tag): dimmer 999, PLAY 3, news 6 (badge 7 and count 8 on it), intro 4, Game Center 1,
// settings 2. Main thread only.
class cMainMenuWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kDimmerTag = 999;
    static constexpr int32_t kGameCenterTag = 1;
    static constexpr int32_t kSettingsTag = 2;
    static constexpr int32_t kPlayTag = 3;
    static constexpr int32_t kIntroTag = 4;
    static constexpr int32_t kNewsTag = 6;
    static constexpr int32_t kBadgeTag = 7;
    static constexpr int32_t kBadgeCountTag = 8;
    // The quit box's answers.
    static constexpr int32_t kQuitNoTag = 0;
    static constexpr int32_t kQuitYesTag = 2;

    // The dock may be null (then PLAY leads nowhere).
    explicit cMainMenuWindow(IDock* dock);
    ~cMainMenuWindow() override;

    void show() override;
    void hide(bool remove) override;
    void build() override;
    bool hasBackButton() override { return false; }
    void onBack() override {}
    std::string getTitle() override { return std::string(); }
    Tesk::cWidget* getWidget() override { return this; }

    // The quit question; its YES ends the program.
    void openQuitBox();
    // The settings window over the title screen, with the farm view hidden behind it.
    cSettingsWindow* openSettings();

private:
    Tesk::cButton* addButton(const char* imageFile, float x, float y, int32_t tag);
    void onButton(Tesk::cWidget* button);
    void onQuitAnswer(cMessageBox* box);
    void onSettingsClosed(cSettingsWindow* settings);
    void refreshNews(float dt);
    bool onWindowEvent(Tesk::cWidget* widget, Tesk::sGuiEvent& event);

    IDock* mDock;
};
