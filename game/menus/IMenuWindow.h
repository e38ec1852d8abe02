#pragma once

#include <string>

namespace Tesk
{
class cWidget;
}

// The second base of every menu window (after Tesk::cDockLayout): how the menu state shows, hides
// and asks the window it made current.
class IMenuWindow
{
public:
    virtual ~IMenuWindow() = default;

    // The window has become the current one and is on screen.
    virtual void show() = 0;
    // The window stops being current; with remove it takes itself off the screen.
    virtual void hide(bool remove) = 0;
    // Creates the window's widgets.
    virtual void build() = 0;
    // The window was opened from outside the menu flow (back from a race).
    virtual void refresh() {}
    // Whether the top panel shows its back button.
    virtual bool hasBackButton() { return true; }
    // The top panel's back button was pressed.
    virtual void onBack() = 0;
    // The top panel's title; empty for none.
    virtual std::string getTitle() = 0;
    // The window as a widget, to add it to and remove it from the GUI.
    virtual Tesk::cWidget* getWidget() = 0;
    // A tap in the farm world hit no hot spot.
    virtual void onWorldTapped() {}
};
