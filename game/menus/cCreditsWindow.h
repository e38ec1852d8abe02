#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/gui/cDockLayout.h"

#include <cstdint>
#include <string>

namespace Tesk
{
class cScrollArea;
}

// The credits screen opened from the settings: the makers, the team picture, the libraries and the
// thanks roll upwards by themselves at 100 units a second and start again from the bottom once
// they have passed; a finger holding the roll stops it and may drag it. The texts are settings of
// the build (cSettings: "credits_maker", "credits_team", "credits_libraries", "credits_thanks";
// "|" separates lines). The back button or the back key closes it: the closed event fires with the
// window, which then removes itself. Modal: nothing behind it takes input.
//
// Children (z, tag): background (0), roll (0, 1) with the texts, version label (0), back (1, 0).
// Main thread only.
class cCreditsWindow : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate1<cCreditsWindow*>;
    using tClosedEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kRollTag = 1;
    static constexpr int32_t kBackTag = 0;
    // Units a second the texts rise by.
    static constexpr float kRollSpeed = 100.0f;
    static constexpr float kRollContentHeight = 1400.0f;
    // The roll's length at least (the texts' end in a font with taller lines makes it longer).
    static constexpr float kRollLength = 1000.0f;

    // Builds the screen and starts the roll.
    cCreditsWindow();
    ~cCreditsWindow() override;

    // Adds the back button and puts the window on top of the GUI root.
    void build();

    tClosedEvent& getClosedEvent() { return mClosedEvent; }
    Tesk::cScrollArea* getRoll() const { return mRoll; }

    // The three texts as built from the settings (colour codes included).
    static std::string teamText();
    static std::string librariesText();
    static std::string thanksText();

private:
    void roll(float dt);
    void onBack(Tesk::cWidget* button);

    tClosedEvent mClosedEvent;
    Tesk::cScrollArea* mRoll = nullptr; // held by the widget tree
};
