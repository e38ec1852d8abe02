/*
 * Dims the screen and draws chosen widgets a second time above the dimming, while taking all input
 * that reaches it. addTarget fills two lists of weak pointers: draw walks mHighlighted and onEvent
 * walks mTouchTargets. Each use turns the weak pointer into a strong one first, so a target that
 * died is passed over and a living one lasts through the call.
 */
#include "game/menus/cTutorialLayer.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRenderer.h"
#include "engine/gui/cSprite.h"

Tesk::sClassInfo* cTutorialLayer::sClass = nullptr;

void cTutorialLayer::registerClass()
{
    if (sClass)
        return;
    // The base class is registered first, since the entry below names it as parent.
    Tesk::cWidget::registerClass();
    sClass = Tesk::registerClass("cTutorialLayer", "cWidget", &cTutorialLayer::newInstance);
}

cTutorialLayer::cTutorialLayer()
{
    // Makes sure getClass has class info to return even if nobody registered the class beforehand.
    registerClass();
    setColor({0.0f, 0.0f, 0.0f});
    setOpacity(kOpacity);
    setFlags(kLayerFlag, true);
}

cTutorialLayer::~cTutorialLayer() = default;

Tesk::sClassInfo* cTutorialLayer::getClass() const
{
    return sClass;
}

void cTutorialLayer::addTarget(Tesk::cWidget* widget, bool acceptsTouches)
{
    if (!widget)
        return;
    mHighlighted.emplace_back(widget);
    if (acceptsTouches)
        mTouchTargets.emplace_back(widget);
}

void cTutorialLayer::draw(Tesk::cGuiRenderer* renderer)
{
    Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton;
    // The white image takes on the layer's own colour and opacity, set in the constructor.
    Tesk::beginImageDraw(renderer, *this, gui ? gui->getWhiteImage() : nullptr);
    // Wherever the layer sits, the square covers the whole screen.
    Tesk::drawImageRect(renderer, -kDimExtent, -kDimExtent, kDimExtent, kDimExtent, 0.0f, 0.0f, 1.0f, 1.0f);

    // A copy of the list: a target's draw may add more.
    const std::vector<Tesk::cWeakPtr<Tesk::cWidget>> targets = mHighlighted;
    for (const Tesk::cWeakPtr<Tesk::cWidget>& weak : targets)
    {
        Tesk::cSmartPtr<Tesk::cWidget> target = weak.get();
        if (!target)
            continue;
        Tesk::cWidget* parent = target->getParent();
        if (!parent)
        {
            target->visit(renderer);
            continue;
        }
        // The parent's world transform replaces the layer's matrix, so the target lands at its
        // usual place wherever the layer sits. The pop restores the matrix for the next target.
        renderer->pushMatrix(Tesk::cGuiMatrixStacks::kModelView);
        renderer->loadMatrix(Tesk::cGuiMatrixStacks::kModelView, parent->getNodeToWorldTransform());
        target->visit(renderer);
        renderer->popMatrix(Tesk::cGuiMatrixStacks::kModelView);
    }
}

bool cTutorialLayer::onEvent(Tesk::sGuiEvent& event)
{
    // Copied because a target's handler may call addTarget, and a growing vector would invalidate
    // the loop's iterators.
    const std::vector<Tesk::cWeakPtr<Tesk::cWidget>> targets = mTouchTargets;
    for (const Tesk::cWeakPtr<Tesk::cWidget>& weak : targets)
    {
        Tesk::cSmartPtr<Tesk::cWidget> target = weak.get();
        // Targets are asked in the order they were added, and the first to handle the event ends
        // the search.
        if (target && target->dispatchEvent(event))
            return true;
    }
    // Nothing under the layer may react while a step is shown.
    return true;
}
