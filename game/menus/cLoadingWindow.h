#pragma once

#include "engine/core/FastDelegate.h"
#include "engine/core/cEvent.h"
#include "engine/core/cSmartPtr.h"
#include "engine/gui/cDockLayout.h"

#include <cstdint>
#include <string>

class cMessageBox;

// The loading screen over every scene change: a full-width picture and "LOADING...". It lets the
// picture be drawn, then tells its owner to tear the old scene down (ready, 0.4 s after show), gives
// the frame loop four frames, releases the GUI resources nothing uses any more, tells its owner to
// switch the game state (done) and fades itself away. Opened from the intro it first waits for the
// cloud save to arrive, with a popup after 4 s that lets the player give up waiting.
//
// Owners subscribe to the ready and done events between construction and show. Children: the
// picture (z 0, tag 1) and the label (z 0, tag 2). Main thread only.
class cLoadingWindow : public Tesk::cDockLayout
{
public:
    using tListener = fastdelegate::FastDelegate0<>;
    using tLoadingEvent = Tesk::cEvent<tListener>;

    static constexpr int32_t kPictureTag = 1;
    static constexpr int32_t kLabelTag = 2;
    static constexpr int32_t kZ = 100001;
    static constexpr int32_t kCancelTag = 10;
    static constexpr float kTickSeconds = 0.4f;
    static constexpr float kCloudPatienceSeconds = 4.0f;

    explicit cLoadingWindow(bool waitForCloud);
    ~cLoadingWindow() override;

    // Builds the picture and the label, puts the window on top of the GUI root and starts the ticks.
    // With the menu picture flag the farm's picture shows, else the picture of the track about to
    // be driven.
    void show(bool menuPicture);

    tLoadingEvent& getReadyEvent() { return mReady; }
    tLoadingEvent& getDoneEvent() { return mDone; }
    int32_t getTickCount() const { return mTickCount; }
    bool isWaitingForCloud() const { return mWaitForCloud; }
    // The cloud popup while it is up, else null.
    cMessageBox* getCloudPopup() const { return mCloudPopup.get(); }
    // "images/loading_menu.png", or "images/loading_<theme>.png" of the current track of the race
    // kind the player chose ("images/loading_green.png" without such a track).
    static std::string pictureName(bool menuPicture);

private:
    void onTick(float dt);
    void onCancel(cMessageBox* box);

    tLoadingEvent mReady;
    tLoadingEvent mDone;
    int32_t mTickCount = 0;
    bool mWaitForCloud = false;
    float mCloudWaitTime = 0.0f;
    // Weak: the popup removes itself when its button is pressed, and anyone may clear the screen.
    Tesk::cWeakPtr<cMessageBox> mCloudPopup;
};
