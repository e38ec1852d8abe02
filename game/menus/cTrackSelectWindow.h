#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>

class IDock;
namespace Tesk
{
class cButton;
}

// What the story and the challenge track selects share: one track at a time, its widgets made a
// second after the window opened (the farm camera moves to the board meanwhile) and faded in, the
// arrows at the safe area's sides that step through the catalog in file order, wrapping at both
// ends, and the fade on hiding. The windows make their own widgets and show their own tracks.
// Main thread only.
class cTrackSelectWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    // Seconds between show and the widgets.
    static constexpr float kBuildDelay = 1.0f;

    ~cTrackSelectWindow() override;

    // Queues the widgets' build (once) kBuildDelay seconds later.
    void show() override;
    void hide(bool remove) override;
    // Nothing: the widgets are built from show.
    void build() override {}
    Tesk::cWidget* getWidget() override { return this; }
    // Back to the garage.
    void onBack() override;

    // Makes the widgets (makeWidgets) and fades them in; once per window.
    void buildWidgets();
    bool isBuilt() const { return mBuilt; }
    virtual void showTrack(int32_t id) = 0;
    void showPreviousTrack() { showNeighbour(-1); }
    void showNextTrack() { showNeighbour(1); }
    int32_t getShownTrack() const { return mShownTrack; }

protected:
    // The dock may be null (then the window's buttons lead nowhere).
    cTrackSelectWindow(IDock* dock, int dockMode);

    virtual void makeWidgets() = 0;
    // The catalog's tracks in file order.
    virtual int32_t getTrackCount() const = 0;
    virtual int32_t getTrackIdAt(int32_t index) const = 0;
    // The previous and next buttons ("images/button_arrow.png", the next one mirrored) at
    // a = min(half the safe width - 100, 100) in from the safe sides at height y, with the arrow
    // keys; their clicks go to the window's button handler.
    void addArrows(int32_t previousTag, int32_t nextTag, float y);
    // The board ("images/track_select_bg.png", a button) centred at (the safe middle, y), with the
    // tag; its clicks go to the window's button handler.
    Tesk::cButton* addBoard(int32_t tag, float y);
    // Makes the button report its clicks to onButton.
    void listen(Tesk::cButton* button);
    virtual void onButton(Tesk::cWidget* button) = 0;

    IDock* mDock;
    int32_t mShownTrack = 0;

private:
    void onBuildTimer(float) { buildWidgets(); }
    void onButtonClicked(Tesk::cWidget* button) { onButton(button); }
    // The track `step` places before (-1) or after (+1) the shown one, wrapping; nothing when the
    // shown one is not in the catalog.
    void showNeighbour(int32_t step);

    bool mBuildQueued = false;
    bool mBuilt = false;
};
