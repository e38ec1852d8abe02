/*
 * Draws the air-time badge and animates its children through GUI actions. build adds the icon and
 * the amount, setCount and showPerfectLanding change them, and dismiss sends them off. dismiss
 * also clears the child pointers, which the other methods test before they use them.
 */
#include "game/worlds/cAirtimeWidget.h"

#include "engine/gui/cDockLayout.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/menus/WindowUtils.h"

using Tesk::cWidget;

namespace
{

constexpr const char* kFont = "fonts/font_small.fnt";
constexpr float kLabelScale = 0.8f;

Tesk::cGuiFiniteTimeAction* scaleTo(float scale, float duration)
{
    return Tesk::cGuiLinearTo::create(cWidget::getPropertyScale(), scale, Tesk::eGuiEase::Linear, duration, 1.0f);
}

void pulse(cWidget* widget)
{
    // Null is accepted, so setCount can still call this after dismiss has cleared the pointers.
    if (widget)
        widget->runAction(new Tesk::cGuiSequence(scaleTo(1.3f, 0.05f), scaleTo(1.0f, 0.05f)));
}

// Stretched sideways to `stretch`, then shrunk to nothing, then out of the tree.
void stretchAway(cWidget* widget, float delay, float stretch)
{
    if (!widget)
        return;
    auto* scaleXY = cWidget::getPropertyScaleXY();
    // Removal comes last, after 0.2 s of stretching and 0.2 s of shrinking: with a delay of 1 s
    // the widget leaves after 1.4 s.
    widget->runAction(new Tesk::cGuiSequence(
        new Tesk::cGuiDelay(delay),
        Tesk::cGuiLinearFromTo::create(scaleXY, {1.0f, 1.0f}, {stretch, 1.0f}, Tesk::eGuiEase::Linear, 0.2f, 1.0f),
        Tesk::cGuiLinearTo::create(scaleXY, {0.0f, 0.0f}, Tesk::eGuiEase::Linear, 0.2f, 1.0f), new Tesk::cGuiRemove()));
}

} // namespace

float cAirtimeWidget::topEdge() const
{
    // Asks the parent, so the badge must be attached first; without a parent the cast gives null
    // and the fixed height is used.
    if (const auto* hud = dynamic_cast<const Tesk::cDockLayout*>(getParent()))
        return hud->getSafeTopRight().y;
    return 640.0f;
}

void cAirtimeWidget::build(int32_t count, int32_t amount)
{
    mCount = count;
    mAmount = amount;
    const float top = topEdge();
    mIcon = new Tesk::cSprite("images/air_time.png");
    mIcon->setPosition(kCentreX, top - kIconBelowTop);
    addChild(mIcon, kChildZ);
    popInWidget(mIcon);

    mAmountLabel = new Tesk::cMultiLabel(Tesk::formatGuiText("\x01%d", amount), kFont, 480.0f);
    mAmountLabel->setScale(kLabelScale);
    mAmountLabel->setPosition(kCentreX, top - kAmountBelowTop);
    addChild(mAmountLabel, kChildZ);
    popInWidget(mAmountLabel);
}

void cAirtimeWidget::setCount(int32_t count, int32_t amount)
{
    mAmount = amount;
    if (mAmountLabel)
        mAmountLabel->setText(Tesk::formatGuiText("\x01%d", amount));
    pulse(mAmountLabel);
    pulse(mIcon);
}

void cAirtimeWidget::showPerfectLanding()
{
    if (mAmountLabel)
        mAmountLabel->setText(Tesk::formatGuiText("\x01#00FF00%d", mAmount));
    // A repeated call refreshes the green amount but keeps the label already there.
    if (mPerfectLabel)
        return;
    mPerfectLabel = new Tesk::cLabel(Tesk::sGuiText("PERFECT LANDING!"), kFont);
    mPerfectLabel->setScale(kLabelScale);
    mPerfectLabel->setPosition(kCentreX, topEdge() - kPerfectBelowTop);
    addChild(mPerfectLabel, kChildZ);
    popInWidget(mPerfectLabel);
}

void cAirtimeWidget::dismiss(float delay)
{
    stretchAway(mAmountLabel, delay, 2.0f);
    stretchAway(mIcon, delay, 2.0f);
    stretchAway(mPerfectLabel, delay, 1.2f);
    // Forgotten at once, though the widgets live on until their sequences end: a later call must
    // not reach a child that has removed itself.
    mAmountLabel = nullptr;
    mIcon = nullptr;
    mPerfectLabel = nullptr;
    // The children need 0.4 s after the delay, so the badge outlasts them by 0.1 s.
    runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(delay + 0.5f), new Tesk::cGuiRemove()));
}
