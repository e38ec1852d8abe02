#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"

#include <cstdint>

namespace Tesk
{
class cMultiLabel;
}

// The bar over every menu window of the farm: the coin and corn counters at the top right, which
// follow the progress by themselves, a back button at the top left and a title bar that drops in
// from the top edge. The menu state adds it to the GUI root (z 6, tag 1999), shows or hides its
// parts as windows open and passes its button event on to the current window.
//
// Children (z, tag): back button (2, 1), coin counter (2, 4), corn counter (2, 5), title bar (0, 7)
// with its label (tag 8). Main thread only.
class cTopInfoPanel : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cTopInfoPanel*>;
    using tButtonEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kPanelTag = 1999;
    static constexpr int32_t kPanelZ = 6;
    static constexpr int32_t kBackTag = 1;
    static constexpr int32_t kCoinTag = 4;
    static constexpr int32_t kCornTag = 5;
    static constexpr int32_t kTitleBarTag = 7;
    static constexpr int32_t kTitleLabelTag = 8;
    static constexpr float kCornOffset = -300.0f;
    static constexpr float kSlideSeconds = 0.3f;
    static constexpr float kSlideDistance = 100.0f;

    cTopInfoPanel();
    ~cTopInfoPanel() override;

    // Drops the title bar in with the text; an empty text hides it. With auto hide the bar goes
    // back up after 5 s and is removed.
    void showTitle(const char* text, bool autoHide);
    // Slides the back button in from the left or out again.
    void showBackButton(bool show);
    // Slides both counters down into place or up and out.
    void showCounters(bool show);

    tButtonEvent& getButtonEvent() { return mButtonEvent; }
    int32_t getPressedTag() const { return mPressedTag; }
    Tesk::cMultiLabel* getCoinLabel() const { return mLabels[0]; }
    Tesk::cMultiLabel* getCornLabel() const { return mLabels[1]; }

private:
    void onBackClicked(Tesk::cWidget* button);
    void onRefresh(float dt);
    // The counter's place: the safe top-right corner, moved left by the counter's offset.
    Tesk::sGuiVec2 counterPlace(int index) const;
    bool counterShown(int index) const;

    tButtonEvent mButtonEvent;
    int32_t mPressedTag = 0;
    // Coins (0) and corn (1): the labels on the counters, the amounts and limits they show, and
    // whether the counter is on its way out.
    Tesk::cMultiLabel* mLabels[2] = {nullptr, nullptr};
    int32_t mShown[2] = {0, 0};
    int32_t mShownLimit[2] = {0, 0};
    bool mHiding[2] = {false, false};
};
