/*
 * Builds on the engine's button so that a touch on it leaves a fading ripple, while clicks and the
 * event's result stay with the base class.
 */
#include "game/menus/cButtonNormal.h"

#include "engine/gui/cGuiAction.h"
#include "engine/gui/cSprite.h"

cButtonNormal::cButtonNormal(const Tesk::sGuiText& text) : cButtonNormal("images/button.png", text) {}

cButtonNormal::cButtonNormal(const char* imageFile, const Tesk::sGuiText& text)
    : cButtonNormal(imageFile, text, nullptr)
{}

cButtonNormal::cButtonNormal(const char* imageFile, const Tesk::sGuiText& text, const char* fontFile)
    : Tesk::cButton(imageFile, text, fontFile)
{}

cButtonNormal::~cButtonNormal() = default;

bool cButtonNormal::onEvent(Tesk::sGuiEvent& event)
{
    if (event.type == Tesk::eGuiEventType::TouchBegan && hitTest(convertToNodeSpace(event.getPoint())))
    {
        // Each touch gets its own ripple, so quick taps overlap.
        auto* ripple = new Tesk::cSprite("images/pointer.png");
        ripple->setPosition(getContentSize().x * 0.5f, getContentSize().y * 0.5f);
        addChild(ripple, 0);
        // The sequence fades the sprite out and then removes it, so finished ripples do not pile
        // up as children.
        ripple->runAction(
            new Tesk::cGuiSequence(Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f,
                                                              Tesk::eGuiEase::Linear, kRippleSeconds, 1.0f),
                                   new Tesk::cGuiRemove()));
    }
    // The ripple does not use up the touch: the base handler still gets the event and decides the
    // result.
    return Tesk::cButton::onEvent(event);
}
