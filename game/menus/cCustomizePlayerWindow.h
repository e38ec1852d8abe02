#pragma once

#include "engine/gui/cDockLayout.h"
#include "game/menus/IMenuWindow.h"

#include <cstdint>
#include <string>
#include <vector>

class IDock;

// The wardrobe ("customizeplayer"): while the farm shows the avatar close up, three pairs of arrows
// step through the driver skins the player owns, one pair each for the head, the body and arms, and
// the legs. Each step dresses the avatar at once and is saved. The arrows fade in after a second.
//
// Children (tag): next and previous arrow of the head 0 and 1, of the body 2 and 3, of the legs 4
// and 5. Main thread only.
class cCustomizePlayerWindow : public Tesk::cDockLayout, public IMenuWindow
{
public:
    static constexpr int32_t kParts = 3;
    // The arrows' rows (window units), head first.
    static constexpr float kRowY[kParts] = {510.0f, 360.0f, 210.0f};

    // The dock may be null (nothing is dressed or opened).
    explicit cCustomizePlayerWindow(IDock* dock);

    void show() override {}
    void hide(bool remove) override;
    void build() override;
    bool hasBackButton() override { return true; }
    void onBack() override;
    std::string getTitle() override { return "WARDROBE"; }
    Tesk::cWidget* getWidget() override { return this; }

    // One skin on (+1) or back (-1) for the part, wrapping; the avatar dressed, the progress saved.
    void step(int32_t part, int32_t direction);
    const std::vector<int32_t>& getOwnedSkins() const { return mOwnedSkins; }
    int32_t getIndex(int32_t part) const { return mIndex[part]; }

private:
    void onArrow(Tesk::cWidget* arrow);

    IDock* mDock;
    int32_t mIndex[kParts] = {0, 0, 0};
    std::vector<int32_t> mOwnedSkins;
};
