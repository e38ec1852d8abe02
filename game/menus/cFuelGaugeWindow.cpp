/*
 * Shows a fuel level as a needle that chases its target, and a damage number on a badge. build()
 * creates the pictures, setFuel() moves the needle a limited way at each call, and
 * setDamageCount() rewrites the number and plays the pop. Both setters test the widget pointers,
 * which are null until build() has run. The shown level survives another build(), so the new
 * needle carries on from the old level.
 */
#include "game/menus/cFuelGaugeWindow.h"

#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiResource.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cSprite.h"

namespace
{

const char* const kDamageFont = "fonts/font_small.fnt";
constexpr float kDamageLabelScale = 0.85f;

} // namespace

cFuelGaugeWindow::cFuelGaugeWindow() = default;

void cFuelGaugeWindow::build(const char* backgroundImage, const char* needleImage, int damageCount)
{
    // This destroys the tree's hold on the old needle, badge and label, so all three pointers have
    // to be set again below.
    removeAllChildren();
    auto* background = new Tesk::cSprite(backgroundImage);
    background->setPosition(0.0f, 0.0f);
    addChild(background, 0);
    // A missing dial (reported by the GUI manager) puts the badge just left of the centre.
    const float halfWidth = background->getImage() ? float(background->getImage()->getWidth()) * 0.5f : 0.0f;

    mDamageBadge = new Tesk::cSprite(kDamageImage);
    // Offsets count from the dial's left edge: a dial 400 wide puts the badge at -238 and the
    // number at -234.
    mDamageBadge->setPosition(-halfWidth - 38.0f, 6.0f);
    addChild(mDamageBadge, 1);

    mDamageLabel = new Tesk::cLabel(Tesk::formatGuiText("%d", damageCount), kDamageFont);
    mDamageLabel->setPosition(-halfWidth - 34.0f, 6.0f);
    mDamageLabel->setScale(kDamageLabelScale);
    addChild(mDamageLabel, 2);
    // Stored here so that a first setDamageCount() with the same number does not pop.
    mDamageCount = damageCount;

    // Placed by the next setFuel.
    mNeedle = new Tesk::cSprite(needleImage);
    addChild(mNeedle, 1);
}

void cFuelGaugeWindow::setFuel(float target, float step)
{
    mTargetLevel = target;
    if (target > mShownLevel)
    {
        // The clamp stops the overshoot: from 0.5 towards 0.6 with a step of 0.1, the level
        // reaches 0.7 and is set back to 0.6.
        mShownLevel += 2.0f * step;
        if (mShownLevel > target)
            mShownLevel = target;
    }
    else if (target < mShownLevel)
    {
        mShownLevel -= 2.0f * step;
        if (mShownLevel < target)
            mShownLevel = target;
    }
    // Level 0 lies at -176, 0.5 at the centre and 0.75 at 88. The level is not limited here, so
    // the caller keeps the target within 0 to 1.
    if (mNeedle)
        mNeedle->setPosition(mShownLevel * kNeedleTravel - kNeedleTravel * 0.5f, 0.0f);
}

void cFuelGaugeWindow::setDamageCount(int count)
{
    if (mDamageLabel)
        mDamageLabel->setText(Tesk::formatGuiText("%d", count));
    // Compared with the previous number, which is why mDamageCount is updated only at the end.
    if (count != mDamageCount && mDamageBadge)
    {
        // The copy swells to twice the badge's size behind it and fades, starting a little later.
        auto* pop = new Tesk::cSprite(kDamageImage);
        pop->setPosition(mDamageBadge->getPosition());
        addChild(pop, 0);
        Tesk::cGuiAction* actions[2] = {
            new Tesk::cGuiSequence(Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyScale(), 2.0f,
                                                              Tesk::eGuiEase::Linear, kPopSeconds, 1.0f),
                                   new Tesk::cGuiRemove()),
            new Tesk::cGuiSequence(new Tesk::cGuiDelay(kPopFadeDelay),
                                   Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f,
                                                              Tesk::eGuiEase::Linear, kPopSeconds, 1.0f))};
        pop->runActions(2, actions);
    }
    mDamageCount = count;
}
