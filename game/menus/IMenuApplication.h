#pragma once

#include <cstdint>
#include <string>

// What the menu windows and the worlds ask of the application object, which sits above them. The
// application makes the game states with itself (IStateApplication); the menu state hands it to its
// windows through IDock::getApplication and to the farm world, the race state to the race world
// through cRuxGameCallback::getApplication. Callers test for null (tests, tools) and then do
// without. Main thread only.
class IMenuApplication
{
public:
    virtual ~IMenuApplication() = default;

    // The central save: settings, achievements, progress, then the configuration file.
    virtual void saveAll() = 0;
    // News the player has not seen yet, 0 to 3.
    virtual int getUnseenNewsCount() const = 0;
    // Opens the news page; on success the news count as seen.
    virtual void openNewsPage() = 0;
    // Ends the program the way closing its window does: through the background, where everything
    // (configuration, progress, quotas) is saved, and the orderly shutdown, with exit status 0.
    virtual void requestQuit() = 0;
    // The graphics detail (0 low, 1 medium, 2 high) and the render pipeline chosen for it.
    virtual int32_t getDetailLevel() const { return 2; }
    virtual const std::string& getPipelineName() const
    {
        static const std::string none;
        return none;
    }
    // Shows a reward granted from outside the game, when one waits.
    virtual void showPendingReward() {}
    // The settings' graphics detail: the detail is stored first, the marker "safemode" written
    // (a start that never reaches the menu falls back to the lowest detail), then the render
    // pipeline of the detail chosen.
    virtual void setDetailLevel(int32_t level) {}
    virtual void setSafeModeMarker() {}
    virtual void applyRenderPipeline(bool force) {}
    // Opens the maker's store page; true when it opened.
    virtual bool openDeveloperStorePage() { return false; }
};
