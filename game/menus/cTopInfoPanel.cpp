/*
 * Shows the player's currencies, a back button and a title over the menus. The counters poll
 * cUserData on a timer and compare it with mShown and mShownLimit, so code that changes a currency
 * needs no call here. The title, back button and counters move through the show methods, which
 * start timed actions on the children; a new request has to deal with a slide that may still be
 * running. A back click travels from onBackClicked through mPressedTag to the listeners of
 * mButtonEvent.
 */
#include "game/menus/cTopInfoPanel.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cLabel.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/data/cUserData.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"

namespace
{

constexpr int32_t kCounterTags[2] = {cTopInfoPanel::kCoinTag, cTopInfoPanel::kCornTag};
constexpr float kRefreshSeconds = 0.1f;
constexpr float kFloatSeconds = 0.4f;
constexpr float kTitleSlideSeconds = 0.4f;
constexpr float kTitleShowSeconds = 5.0f;
constexpr float kTitleBarStretch = 60.0f;

// The counter's text: coins alone, corn with its limit.
Tesk::sGuiText counterText(int index, int32_t amount, int32_t limit)
{
    // An amount of 12 with a limit of 50 reads "12" for coins and "12/50" for corn.
    return index == 0 ? Tesk::formatGuiText("%d", amount) : Tesk::formatGuiText("%d/%d", amount, limit);
}

Tesk::cGuiFiniteTimeAction* moveTo(const Tesk::sGuiVec2& place, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyPosition(), place, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

// An action that ends a slide-out: the widget stays in the tree, invisible, ready for the next
// slide in.
Tesk::cGuiFiniteTimeAction* hide()
{
    return Tesk::cGuiSet::create(Tesk::cWidget::getPropertyVisible(), false);
}

} // namespace

cTopInfoPanel::cTopInfoPanel() : Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentredX, {960.0f, 640.0f}, true)
{
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    const char* icons[2] = {"images/coin.png", "images/corn.png"};
    const float iconScales[2] = {2.0f, 1.0f};
    for (int i = 0; i < 2; ++i)
    {
        // The starting figures are taken over directly, so the first refresh animates nothing
        // unless they changed meanwhile. Without user data both start at 0.
        mShown[i] = progress ? int32_t(progress->getCurrency(i)) : 0;
        mShownLimit[i] = progress ? int32_t(progress->getCurrencyLimit(i)) : 0;
        auto* counter = new Tesk::cSprite("images/paint_top_bg.png");
        counter->setAnchorPoint({1.0f, 1.0f});
        counter->setPosition(counterPlace(i));
        counter->setActive(true);
        // The coins start hidden and slide in with the first showCounters; the corn starts shown.
        counter->setVisible(i != 0);
        const float middle = counter->getContentSize().y * 0.5f;
        mLabels[i] = new Tesk::cMultiLabel(counterText(i, mShown[i], mShownLimit[i]), "fonts/font_small.fnt", 300.0f);
        mLabels[i]->setAnchorPoint({1.0f, 0.5f});
        mLabels[i]->setPosition(205.0f, middle);
        counter->addChild(mLabels[i], 3);
        auto* icon = new Tesk::cSprite(icons[i]);
        icon->setPosition(32.0f, middle);
        icon->setScale(iconScales[i]);
        counter->addChild(icon, 4);
        addChildWithTag(counter, 2, kCounterTags[i]);
    }

    auto* back = new cButtonNormal("images/button_back.png", "");
    back->setAnchorPoint({0.0f, 1.0f});
    back->setPosition(getSafeBottomLeft().x, getSafeTopRight().y);
    back->setTouchMargins(20.0f, 20.0f, 20.0f, 20.0f);
    // Hidden and inactive matches what showBackButton(false) leaves behind, so the first request
    // to show it passes the state check there.
    back->setVisible(false);
    back->setActive(false);
    back->setKeyCode(Tesk::eGuiKey::Back);
    back->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cTopInfoPanel::onBackClicked), this);
    addChildWithTag(back, 2, kBackTag);

    if (Tesk::cGuiManager* gui = cSingleton<Tesk::cGuiManager>::mSingleton)
        gui->getEventQueue().addEvent(fastdelegate::MakeDelegate(this, &cTopInfoPanel::onRefresh), this, 0,
                                      kRefreshSeconds);
}

cTopInfoPanel::~cTopInfoPanel() = default;

// Gives the counter's top right corner, as its anchor is (1, 1). With the safe right edge at 960,
// the coins sit at x 960 and the corn at 660.
Tesk::sGuiVec2 cTopInfoPanel::counterPlace(int index) const
{
    return {getSafeTopRight().x + (index == 0 ? 0.0f : kCornOffset), getSafeTopRight().y};
}

void cTopInfoPanel::onBackClicked(Tesk::cWidget* button)
{
    // A listener may drop the last other reference to the panel, so it is held until the event has
    // returned. The tag is stored before firing because listeners read it through getPressedTag.
    Tesk::cSmartPtr<cTopInfoPanel> keep(this);
    mPressedTag = button->getTag();
    mButtonEvent.fire(this);
}

void cTopInfoPanel::onRefresh(float)
{
    const cUserData* progress = cSingleton<cUserData>::mSingleton;
    if (!progress)
        return;
    for (int i = 0; i < 2; ++i)
    {
        const int32_t amount = int32_t(progress->getCurrency(i));
        const int32_t limit = int32_t(progress->getCurrencyLimit(i));
        Tesk::cWidget* counter = getChildByTag(kCounterTags[i]);
        // A new limit alone also counts as a change: corn going from 5/20 to 5/30 is redrawn.
        if (!counter || !mLabels[i] || (amount == mShown[i] && limit == mShownLimit[i]))
            continue;
        // The old figure floats off its place, growing to twice its size as it fades.
        auto* old = new Tesk::cLabel(counterText(i, mShown[i], mShownLimit[i]), static_cast<Tesk::cFont*>(nullptr));
        // The label is anchored at its right edge, so half its width to the left is its middle: at
        // x 205 and 60 wide, that is 175. The size must be read before setText below changes it.
        const Tesk::sGuiVec2 at = mLabels[i]->getPosition();
        old->setPosition(at.x - mLabels[i]->getContentSize().x * 0.5f, at.y);
        counter->addChild(old, 2);
        // Both actions run side by side for the same 0.4 s. The removal at the end of the fade
        // keeps old figures from piling up on the counter.
        Tesk::cGuiAction* actions[2] = {
            Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyScale(), 2.0f, Tesk::eGuiEase::Linear, kFloatSeconds,
                                       1.0f),
            new Tesk::cGuiSequence(Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f,
                                                              Tesk::eGuiEase::Linear, kFloatSeconds, 1.0f),
                                   new Tesk::cGuiRemove())};
        old->runActions(2, actions);
        // The remembered figures change only after the floating copy was made from them; they are
        // what the next refresh compares with.
        mLabels[i]->setText(counterText(i, amount, limit));
        mShown[i] = amount;
        mShownLimit[i] = limit;
    }
}

void cTopInfoPanel::showTitle(const char* text, bool autoHide)
{
    // Looked up by tag on each call rather than kept in a member, because auto hide removes the
    // bar together with its label. If either is not found, both are made anew.
    Tesk::cWidget* bar = getChildByTag(kTitleBarTag);
    auto* label = getDirectChildAs<Tesk::cLabel>(bar, kTitleLabelTag);
    if (!bar || !label)
    {
        if (bar)
            bar->removeFromParent();
        bar = new Tesk::cSprite("images/top_panel_bg.png");
        bar->setAnchorPoint({0.5f, 1.0f});
        bar->setScaleX(kTitleBarStretch);
        addChildWithTag(bar, 0, kTitleBarTag);
        label = new Tesk::cLabel(Tesk::sGuiText(text ? text : ""), "fonts/font_small.fnt");
        label->setAnchorPoint({0.5f, 0.5f});
        // Undoes the bar's stretch so the letters keep their shape.
        label->setScaleX(1.0f / kTitleBarStretch);
        bar->addChildWithTag(label, 1, kTitleLabelTag);
    }
    // An earlier auto hide may still be waiting; left running, it would slide the new title away
    // and remove the bar.
    bar->stopAllActions();
    label->stopAllActions();
    // Null and empty texts hide the bar at once, without a slide. It stays in the tree for the
    // next title.
    if (!text || !*text)
    {
        bar->setVisible(false);
        label->setVisible(false);
        return;
    }
    bar->setVisible(true);
    label->setVisible(true);
    const float top = getSafeTopRight().y;
    // Each call with a text replays the drop, even if a title is already down: the bar jumps to
    // 200 above the safe top and slides to 80 below it.
    bar->setPosition((getSafeBottomLeft().x + getSafeTopRight().x) * 0.5f, top + 200.0f);
    label->setPosition(32.0f, 200.0f);
    // The bar is gone after 0.4 + 5 + 0.4 = 5.8 s, unless another call stops the sequence first.
    if (autoHide)
        bar->runAction(new Tesk::cGuiSequence(
            moveTo({480.0f, top - 80.0f}, kTitleSlideSeconds), new Tesk::cGuiDelay(kTitleShowSeconds),
            moveTo({480.0f, top + 200.0f}, kTitleSlideSeconds), new Tesk::cGuiRemove()));
    else
        bar->runAction(moveTo({480.0f, top - 80.0f}, kTitleSlideSeconds));
    // These are the bar's own coordinates, so the label drops from 200 to 38 within the bar on top
    // of the bar's own slide.
    label->runAction(moveTo({32.0f, 38.0f}, kTitleSlideSeconds));
    // A reused label still holds the previous title. The text goes in as an argument, not as the
    // format, so a percent sign in it is printed as it stands.
    label->setText(Tesk::formatGuiText("%s", text));
}

void cTopInfoPanel::showBackButton(bool show)
{
    Tesk::cWidget* back = getChildByTag(kBackTag);
    // A request for the state already reached does nothing, so repeated calls do not restart the
    // slide. The button counts as shown only while the panel is active too.
    if (!back || (back->getActive() && getActive()) == show)
        return;
    const Tesk::sGuiVec2 place{getSafeBottomLeft().x, getSafeTopRight().y};
    const Tesk::sGuiVec2 away{place.x - kSlideDistance, place.y};
    if (show)
    {
        back->setVisible(true);
        back->setFlags(Tesk::eWidgetFlags::Active, true);
        back->setPosition(away);
        // Cancels a slide-out still running, whose last step would hide the button just shown.
        back->stopAllActions();
        back->runAction(moveTo(place, kSlideSeconds));
        return;
    }
    // Inactive at once, so neither a touch nor the back key reaches it on its way out.
    back->setFlags(Tesk::eWidgetFlags::Active, false);
    back->runAction(new Tesk::cGuiSequence(moveTo(away, kSlideSeconds), hide()));
}

// A counter sliding out is still visible but already counts as not shown, so showCounters(true)
// can turn it back midway. In a hidden panel both counters count as not shown.
bool cTopInfoPanel::counterShown(int index) const
{
    const Tesk::cWidget* counter = getChildByTag(kCounterTags[index]);
    return counter && counter->getVisible() && getVisible() && !mHiding[index];
}

void cTopInfoPanel::showCounters(bool show)
{
    for (int i = 0; i < 2; ++i)
    {
        Tesk::cWidget* counter = getChildByTag(kCounterTags[i]);
        if (!counter || counterShown(i) == show)
            continue;
        const Tesk::sGuiVec2 place = counterPlace(i);
        const Tesk::sGuiVec2 above{place.x, place.y + kSlideDistance};
        // A slide in either direction replaces one still running: a show that comes while the
        // counter slides out must not end with the slide-out's hiding.
        counter->stopAllActions();
        // Must follow the counterShown test above, which reads it. After a slide-out it stays true
        // until the next show.
        mHiding[i] = !show;
        if (show)
        {
            counter->setVisible(true);
            // The slide in starts from 100 above its place, even for a counter caught halfway out.
            counter->setPosition(above);
            counter->runAction(moveTo(place, kSlideSeconds));
        }
        else
            counter->runAction(new Tesk::cGuiSequence(moveTo(above, kSlideSeconds), hide()));
    }
}
