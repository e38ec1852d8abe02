#pragma once

#include "engine/gui/cWidget.h"

namespace Tesk
{
class cLabel;
class cSprite;
} // namespace Tesk

// The story race's fuel gauge on the HUD: a dial centred on the gauge's position, a needle sliding
// 352 units from empty (left) to full (right), and left of the dial a badge with the hits the car
// can still take, which pops whenever that number changes. The story mode builds it once and feeds
// it the fuel level and the hits every frame. Children are owned by the widget tree; the gauge keeps
// plain pointers to them. Main thread only.
class cFuelGaugeWindow : public Tesk::cWidget
{
public:
    static constexpr float kNeedleTravel = 352.0f;
    static constexpr float kPopSeconds = 0.35f;
    static constexpr float kPopFadeDelay = 0.1f;
    static constexpr const char* kDamageImage = "images/damage_bg.png";

    cFuelGaugeWindow();

    // Dial and needle pictures, and the hits shown at first. Building again replaces what an earlier
    // build made.
    void build(const char* backgroundImage, const char* needleImage, int damageCount);
    // Moves the needle towards `target` (0 empty .. 1 full) by at most 2 x `step`, never past it.
    // The story mode passes the frame time, so the needle crosses the dial in half a second at most.
    void setFuel(float target, float step);
    // Shows the number; a change also pops a copy of the badge, which grows and fades away.
    void setDamageCount(int count);

    float getShownLevel() const { return mShownLevel; }
    float getTargetLevel() const { return mTargetLevel; }
    int getDamageCount() const { return mDamageCount; }
    Tesk::cSprite* getNeedle() const { return mNeedle; }
    Tesk::cSprite* getDamageBadge() const { return mDamageBadge; }
    Tesk::cLabel* getDamageLabel() const { return mDamageLabel; }

private:
    Tesk::cSprite* mNeedle = nullptr;
    Tesk::cSprite* mDamageBadge = nullptr;
    Tesk::cLabel* mDamageLabel = nullptr;
    float mShownLevel = 1.0f;
    float mTargetLevel = 1.0f;
    int mDamageCount = 0;
};
