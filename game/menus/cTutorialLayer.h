#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/gui/cWidget.h"

#include <vector>

// The dimmed screen of a tutorial step: black at 0.65 opacity over everything, except the widgets
// added as targets, which are drawn again above the dimming at their usual places. Events reach the
// layer's own children first (the caller's text bubble and buttons), then the targets that accept
// touches; nothing under the layer reacts. The targets stay where they are in the tree: the layer
// neither owns nor moves them and skips those that died. Registered as "cTutorialLayer". Main
// thread only.
class cTutorialLayer : public Tesk::cWidget
{
public:
    // The reserved flag bit the layer carries (nothing reads it).
    static constexpr uint32_t kLayerFlag = 0x40;
    static constexpr float kOpacity = 0.65f;
    // Half the side of the dimming square, around the layer's origin: more than any screen.
    static constexpr float kDimExtent = 2000.0f;

    cTutorialLayer();
    ~cTutorialLayer() override;

    Tesk::sClassInfo* getClass() const override;
    static Tesk::cObject* newInstance() { return new cTutorialLayer(); }
    static void registerClass();

    void draw(Tesk::cGuiRenderer* renderer) override;
    bool onEvent(Tesk::sGuiEvent& event) override;

    // Highlights the widget; with `acceptsTouches` it also keeps receiving input.
    void addTarget(Tesk::cWidget* widget, bool acceptsTouches);

private:
    static Tesk::sClassInfo* sClass;

    std::vector<Tesk::cWeakPtr<Tesk::cWidget>> mTouchTargets;
    std::vector<Tesk::cWeakPtr<Tesk::cWidget>> mHighlighted;
};
