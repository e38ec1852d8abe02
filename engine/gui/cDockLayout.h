#pragma once

#include "engine/gui/cWidget.h"

namespace Tesk
{

// Layout modes: how the base virtual size is fitted to the GUI size (s is the uniform scale).
struct eDockMode
{
    enum Enum : int32_t
    {
        Unscaled = 0,            // s 1, position unchanged (also 1 and any unknown mode)
        UnscaledDesign = 2,      // s 1; the screen is taken as the base size, without insets
        FitHeight = 3,           // s = safe height / base height, at the safe bottom-left
        FitWidth = 4,            // s = safe width / base width, at the safe bottom-left
        FitInsideCentredX = 5,   // the smaller of both, centred horizontally, at the safe bottom
        FitInsideBottomLeft = 6, // the smaller of both, at the safe bottom-left
        FitInsideCentred = 7,    // the smaller of both, centred
        FitWidthCentredY = 8,    // as FitWidth, centred vertically
    };
};

// The full-screen container every window, panel and HUD layer is built in: designed once for a base
// virtual size, it scales and places itself so that the design fits the GUI size by its mode, inside
// the safe area or over the whole screen, and records in its own units where the safe area and the
// screen lie, so that the widgets inside can hug the screen's edges. It lays itself out at
// construction, on every mode or base-size change and whenever the GUI manager reports a new screen
// size. Its content size is the safe rectangle in its own units; it draws nothing itself.
// Main thread only.
class cDockLayout : public cWidget
{
public:
    // Base virtual size = the GUI size now, mode 0, inside the safe area.
    cDockLayout();
    cDockLayout(int mode, const sGuiVec2& baseVirtualSize, bool useSafeArea);

    sClassInfo* getClass() const override { return sClass; }
    static cObject* newInstance() { return new cDockLayout(); }
    // Registers "cDockLayout" (base "cWidget") with BaseVirtualSize and ModeInt; once per program.
    static void registerClass();

    void updateLayout();

    const sGuiVec2& getBaseVirtualSize() const { return mBaseVirtualSize; }
    void setBaseVirtualSize(const sGuiVec2& size);
    int getModeInt() const { return mMode; }
    void setModeInt(int mode);
    bool getUseSafeArea() const { return mUseSafeArea; }

    // Corners in the layout's own units.
    const sGuiVec2& getSafeBottomLeft() const { return mSafeBottomLeft; }
    const sGuiVec2& getSafeTopRight() const { return mSafeTopRight; }
    const sGuiVec2& getScreenBottomLeft() const { return mScreenBottomLeft; }
    const sGuiVec2& getScreenTopRight() const { return mScreenTopRight; }

private:
    static sClassInfo* sClass;

    void init();

    sGuiVec2 mBaseVirtualSize;
    int mMode = eDockMode::Unscaled;
    sGuiVec2 mSafeBottomLeft;
    sGuiVec2 mSafeTopRight;
    sGuiVec2 mScreenBottomLeft;
    sGuiVec2 mScreenTopRight;
    bool mUseSafeArea = true;
};

} // namespace Tesk
