#pragma once

#include "engine/gui/cWidget.h"

#include <cstdint>

namespace Tesk
{
class cLabel;
class cMultiLabel;
class cSprite;
} // namespace Tesk

// The air-time badge of the race HUD: the "air time" picture and the coins the jump is worth,
// popping in at the first count, pulsing at every further one, turning green over "PERFECT
// LANDING!" on a square landing, and stretched away after the landing. It lies on the race world's
// HUD root (a 960 x 640 design, x 480 the middle) and places its children in the root's
// coordinates from the root's safe top edge (640 under any other parent). The children belong to the
// widget tree; the badge forgets each one when it dismisses it. Main thread only.
class cAirtimeWidget : public Tesk::cWidget
{
public:
    static constexpr float kCentreX = 480.0f;
    static constexpr float kIconBelowTop = 95.0f;
    static constexpr float kAmountBelowTop = 120.0f;
    static constexpr float kPerfectBelowTop = 145.0f;
    static constexpr int32_t kChildZ = 2;

    // Icon and amount label, popping in; call once the badge is on the HUD root.
    void build(int32_t count, int32_t amount);
    // The label shows the new amount; label and icon pulse. The count is not kept.
    void setCount(int32_t count, int32_t amount);
    // The kept amount in green, and "PERFECT LANDING!" popping in below it.
    void showPerfectLanding();
    // After `delay` seconds the children stretch and shrink away (0.4 s) and leave; the badge
    // itself leaves 0.5 s after the delay.
    void dismiss(float delay);

    int32_t getCount() const { return mCount; }
    int32_t getAmount() const { return mAmount; }
    Tesk::cMultiLabel* getAmountLabel() const { return mAmountLabel; }
    Tesk::cLabel* getPerfectLabel() const { return mPerfectLabel; }
    Tesk::cSprite* getIcon() const { return mIcon; }

private:
    float topEdge() const;

    Tesk::cMultiLabel* mAmountLabel = nullptr;
    Tesk::cLabel* mPerfectLabel = nullptr;
    Tesk::cSprite* mIcon = nullptr;
    int32_t mCount = 0;
    int32_t mAmount = 0;
};
