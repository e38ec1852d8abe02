/*
 * Shows the intro, a comic page of five panels that appear one after another, and leads on to the
 * menu. enter() builds the page animated and starts mPageTimer, which update() counts down. A tap
 * while the timer runs rebuilds the page in its finished form; a tap after that calls finish(),
 * which opens the loading window. Its ready event tears the layout down behind the loading
 * picture, and its done event asks for the state change, which calls leave() again. mLayout and
 * mLeaving keep these repeated calls harmless.
 */
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cScrollArea.h"
#include "engine/gui/cSprite.h"
#include "engine/gui/sGuiEvent.h"
#include "game/menus/WindowUtils.h"
#include "game/states/IStateApplication.h"
#include "game/states/StateSupport.h"
#include "game/states/cGameStates.h"

using Tesk::sGuiVec2;

namespace
{
using Tesk::cGuiFiniteTimeAction;

cGuiFiniteTimeAction* fadeTo(float opacity, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), opacity, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

cGuiFiniteTimeAction* moveBy(const sGuiVec2& delta, float seconds, int ease = Tesk::eGuiEase::InOut)
{
    return Tesk::cGuiLinearBy::create(Tesk::cWidget::getPropertyPosition(), delta, ease, seconds, 2.0f);
}

cGuiFiniteTimeAction* moveTo(const sGuiVec2& target, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyPosition(), target, Tesk::eGuiEase::Out, seconds, 2.0f);
}

cGuiFiniteTimeAction* scaleTo(float scale, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyScale(), scale, Tesk::eGuiEase::Out, seconds, 2.0f);
}

cGuiFiniteTimeAction* turnBy(float radians, float seconds)
{
    return Tesk::cGuiLinearBy::create(Tesk::cWidget::getPropertyRotation(), radians, Tesk::eGuiEase::Linear, seconds,
                                      1.0f);
}

// After `delay` seconds (none when 0), then the action.
void runAfter(Tesk::cWidget* widget, float delay, cGuiFiniteTimeAction* action)
{
    // Without a delay the action runs directly, not wrapped in a sequence.
    if (delay > 0.0f)
        widget->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(delay), action));
    else
        widget->runAction(action);
}

// Left and right (or up and down) by `amplitude` around where the widget stands, `seconds` each
// way, from `delay` seconds on. A repeat with an end (longer than anyone watches) may follow a delay.
void sway(Tesk::cWidget* widget, float delay, float amplitude, float seconds, bool vertical = false)
{
    const sGuiVec2 step = vertical ? sGuiVec2(0.0f, amplitude) : sGuiVec2(amplitude, 0.0f);
    const sGuiVec2 back = vertical ? sGuiVec2(0.0f, -amplitude) : sGuiVec2(-amplitude, 0.0f);
    // Four equal steps that end where they began, so repeats do not drift: with amplitude 16 the
    // offset runs 16, 0, -16, 0, and with 2 s a step one round takes 8 s.
    auto* swing = new Tesk::cGuiSequence(moveBy(step, seconds), moveBy(back, seconds), moveBy(back, seconds),
                                         moveBy(step, seconds));
    runAfter(widget, delay, new Tesk::cGuiRepeat(100000, swing));
}

void turnForever(Tesk::cWidget* widget, float radiansPerSecond)
{
    // A one-second turn repeated without end; being linear, it shows no pause between rounds.
    widget->runAction(new Tesk::cGuiRepeatForever(turnBy(radiansPerSecond, 1.0f)));
}

Tesk::cSprite* addPicture(Tesk::cWidget* parent, const char* file, const sGuiVec2& at, int z = 0)
{
    auto* sprite = new Tesk::cSprite(file);
    // Centred, so the position given is the picture's middle in its parent's coordinates.
    sprite->setAnchorPoint(sGuiVec2(0.5f, 0.5f));
    sprite->setPosition(at);
    parent->addChild(sprite, z);
    return sprite;
}

// A panel with what it carries: built animated the whole tree fades in over 1 s after its delay,
// else it is there at once.
void fadeInPanel(Tesk::cWidget* panel, float delay, bool animated)
{
    if (animated)
        fadeInWidgetTree(panel, delay, 1.0f);
}
} // namespace

void cGSIntro::enter(const char* previous, const char* parameter)
{
    states::logEnter("intro", previous);
    mLeaving = false;
    // Takes away a layout left from an earlier visit before the pointer to it is replaced.
    states::removeWidget(mLayout.get());
    mLayout = new Tesk::cDockLayout(Tesk::eDockMode::FitInsideCentred, sGuiVec2(960.0f, 640.0f), true);
    mLayout->setActive(true);
    mLayout->setEventHandler(fastdelegate::MakeDelegate(this, &cGSIntro::onTouch), this);
    // Without a GUI the layout is still built, just not attached.
    if (Tesk::cWidget* root = states::guiRoot())
        root->addChild(mLayout.get(), Tesk::cWidget::kTopZ);
    buildPages(true);
    // Called once the page is in place, so that there is something to see beneath the overlay.
    if (mApp)
        mApp->dismissLaunchScreen();
}

void cGSIntro::update(float dt)
{
    // Runs on below zero; only its sign is used.
    mPageTimer -= dt;
}

void cGSIntro::leave(const char* next)
{
    // Runs on the loading window's ready event and again at the state change.
    if (!mLayout)
        return;
    leaveLayout();
    states::logLeave("intro", next);
}

void cGSIntro::leaveLayout()
{
    states::removeWidget(mLayout.get());
    mLayout.reset();
}

// Fills the existing layout, either animated or in its final form. Children from an earlier call
// must be removed first, because this only adds.
void cGSIntro::buildPages(bool animated)
{
    Tesk::cDockLayout* layout = mLayout.get();
    if (!layout)
        return;
    Tesk::cSprite* backdrop = states::makeBlackBackdrop();
    // The middle of the 960 by 640 layout.
    backdrop->setPosition(480.0f, 320.0f);
    layout->addChildWithTag(backdrop, -1, kBackdropTag);

    fadeInPanel(addPicture(layout, "images/intro/intro1.png", {287.0f, 524.0f}), 0.1f, animated);

    // The storm comes: the tornado slides into the second panel behind its frame's edge.
    Tesk::cSprite* panel2 = addPicture(layout, "images/intro/intro2.png", {757.0f, 524.0f});
    // As large as the panel, so the tornado is cut off at the panel's edges while it slides in.
    auto* clip = new Tesk::cScrollArea(panel2->getContentSize());
    clip->setFlags(Tesk::eWidgetFlags::Clip, true);
    clip->setActive(false);
    panel2->addChild(clip, 1);
    auto* tornado2 = new Tesk::cSprite("images/intro/intro2_tornado.png");
    tornado2->setAnchorPoint(sGuiVec2(0.5f, 0.0f));
    const float tornadoHalf = tornado2->getContentSize().x * 0.5f;
    // The anchor is at the middle of the bottom edge, so at minus half its width the picture ends
    // exactly at the panel's left edge: 100 wide would mean centre -50 and right edge 0.
    tornado2->setPosition(animated ? -tornadoHalf : 94.0f, 8.0f);
    clip->addChild(tornado2, 0);
    if (animated)
        runAfter(tornado2, 1.1f, moveTo({94.0f, 8.0f}, 2.5f));
    // The slide ends at 1.1 + 2.5 = 3.6 s. The sway moves relative to where the tornado stands, so
    // it waits until then.
    sway(tornado2, animated ? 3.6f : 0.0f, 16.0f, 2.0f);
    Tesk::cSprite* player = addPicture(panel2, "images/intro/intro2_player.png", {230.0f, 40.0f}, 2);
    sway(player, 0.0f, 1.5f, 0.4f, true);
    fadeInPanel(panel2, 1.1f, animated);

    // The barn flies apart.
    Tesk::cSprite* panel3 = addPicture(layout, "images/intro/intro3.png", {480.0f, 317.0f});
    Tesk::cSprite* tornado3 = addPicture(panel3, "images/intro/intro3_tornado.png", {164.0f, 92.0f}, 1);
    sway(tornado3, 0.0f, 16.0f, 2.0f);
    // Start and end point of each barn part; the still page puts the parts straight at their ends.
    const sGuiVec2 flights[4][2] = {
        {{510, 120}, {70, 130}}, {{490, 150}, {160, 110}}, {{495, 95}, {20, 50}}, {{530, 165}, {220, 70}}};
    for (const auto& flight : flights)
    {
        Tesk::cSprite* part = addPicture(panel3, "images/intro/intro3_part.png", animated ? flight[0] : flight[1], 2);
        // Leaves at 3.9 s, together with the panel's fade-in, and flies on after the fade is over.
        if (animated)
            runAfter(part, 3.9f, moveTo(flight[1], 4.5f));
        turnForever(part, 2.5f);
    }
    Tesk::cSprite* cow = addPicture(panel3, "images/intro/intro3_cow.png", {95.0f, 80.0f}, 2);
    cow->setAnchorPoint(sGuiVec2(0.5f, 0.4f));
    turnForever(cow, -1.5f);
    fadeInPanel(panel3, 3.9f, animated);

    fadeInPanel(addPicture(layout, "images/intro/intro4.png", {202.0f, 110.0f}), 6.1f, animated);

    // The old car in the ruins, lit up.
    Tesk::cSprite* panel5 = addPicture(layout, "images/intro/intro5.png", {672.0f, 110.0f});
    Tesk::cSprite* light = addPicture(panel5, "images/intro/intro5_light.png", {165.0f, 150.0f}, 1);
    Tesk::cSprite* shine = addPicture(panel5, "images/intro/intro5_shine.png", {355.0f, 85.0f}, 2);
    if (animated)
    {
        light->setScale(0.0f);
        // The light is full at 9.2 + 0.5 = 9.7 s, when the shine begins to grow. The shine's
        // turning starts at 9.9 s, during its growth; both can run because one changes scale and
        // the other rotation.
        runAfter(light, 9.2f, scaleTo(1.0f, 0.5f));
        shine->setScale(0.0f);
        runAfter(shine, 9.7f, scaleTo(1.0f, 0.4f));
        runAfter(shine, 9.9f, new Tesk::cGuiRepeat(100000, turnBy(3.0f, 1.0f)));
    }
    else
        turnForever(shine, 3.0f);
    fadeInPanel(panel5, 8.3f, animated);

    auto* skip = new Tesk::cSprite("images/intro/button_skip_intro.png");
    skip->setAnchorPoint(sGuiVec2(1.0f, 0.0f));
    // Anchored at its lower right corner, 4 units inside the safe area.
    skip->setPosition(layout->getSafeTopRight().x - 4.0f, layout->getSafeBottomLeft().y + 4.0f);
    layout->addChild(skip, 3);
    if (animated)
    {
        skip->setOpacity(0.0f);
        runAfter(skip, 10.3f, fadeTo(1.0f, 0.5f));
        // Set for the animated page alone; onTouch() clears it after the still one is built.
        mPageTimer = kPagesSeconds;
    }
}

bool cGSIntro::onTouch(Tesk::cWidget*, Tesk::sGuiEvent& event)
{
    // A touch, the controller's B button and the Back key all count as a tap.
    const bool counts = event.type == Tesk::eGuiEventType::TouchBegan ||
                        (event.type == Tesk::eGuiEventType::ControllerButtonPressed &&
                         event.getButton() == Tesk::eGuiControllerButton::B) ||
                        (event.type == Tesk::eGuiEventType::KeyDown && event.getKeyCode() == Tesk::eGuiKey::Back);
    if (!counts || !mLayout)
        return true;
    if (mPageTimer > 0.0f)
    {
        // Drops the half-played page with its running actions; the layout itself stays, and so
        // does its event handler.
        mLayout->removeAllChildren();
        buildPages(false);
        // From now on a tap goes on to finish().
        mPageTimer = 0.0f;
        return true;
    }
    finish();
    return true;
}

void cGSIntro::finish()
{
    // One way out: taps while the loading window comes up do not open another.
    if (mLeaving)
        return;
    mLeaving = true;
    states::leaveThroughLoading(this, true, true, &cGSIntro::onLoadingReady, &cGSIntro::onLoadingDone);
}

void cGSIntro::onLoadingReady()
{
    // The loading picture covers the screen by now, so the page can vanish unseen.
    leave("menu");
}

void cGSIntro::onLoadingDone()
{
    // The state change calls leave() a second time, which returns early because the layout is
    // already gone.
    states::changeState("menu");
}
