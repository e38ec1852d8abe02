/*
 * Carries the life of a track select window from opening to leaving, with the content left to
 * subclasses. show queues a timer, the timer calls buildWidgets, and that calls the subclass's
 * makeWidgets and fades the result in. Button clicks come back through onButtonClicked to the
 * subclass's onButton. Stepping relies on mShownTrack, which a subclass has to keep up to date for
 * showNeighbour to find its place in the catalog.
 */
#include "game/menus/cTrackSelectWindow.h"

#include "engine/core/cSingleton.h"
#include "engine/gui/cGuiManager.h"
#include "game/menus/IDock.h"
#include "game/menus/IGarageHub.h"
#include "game/menus/WindowUtils.h"
#include "game/menus/cButtonNormal.h"

#include <algorithm>

cTrackSelectWindow::cTrackSelectWindow(IDock* dock, int dockMode)
    : Tesk::cDockLayout(dockMode, {960.0f, 640.0f}, true), mDock(dock)
{}

cTrackSelectWindow::~cTrackSelectWindow() = default;

void cTrackSelectWindow::show()
{
    // A second show neither queues another build nor follows one made directly through
    // buildWidgets.
    if (mBuildQueued || mBuilt)
        return;
    // Bound to the window: a window closed before the second is up is never built.
    mBuildQueued =
        callOnceAfter(this, fastdelegate::MakeDelegate(this, &cTrackSelectWindow::onBuildTimer), kBuildDelay);
}

void cTrackSelectWindow::hide(bool remove)
{
    fadeOutWidgetTree(this, remove, 0.0f, 0.3f);
}

void cTrackSelectWindow::onBack()
{
    if (!mDock)
        return;
    mDock->openWindow("garage");
    // The farm's camera back from the board to its overview.
    if (IGarageHub* world = mDock->getGarageWorld())
        world->focusSpot(IGarageHub::kSpotOverview, true);
}

void cTrackSelectWindow::buildWidgets()
{
    if (mBuilt)
        return;
    // Set before makeWidgets, so a build requested from inside it, or the timer firing after a
    // direct build, does not make the widgets twice.
    mBuilt = true;
    makeWidgets();
    fadeInWidgetTree(this, 0.0f, 0.3f);
}

void cTrackSelectWindow::listen(Tesk::cButton* button)
{
    button->getClickEvent().addListener(fastdelegate::MakeDelegate(this, &cTrackSelectWindow::onButtonClicked), this);
}

Tesk::cButton* cTrackSelectWindow::addBoard(int32_t tag, float y)
{
    auto* board = new cButtonNormal("images/track_select_bg.png", "");
    board->setAnchorPoint({0.5f, 0.5f});
    board->setPosition((getSafeBottomLeft().x + getSafeTopRight().x) * 0.5f, y);
    listen(board);
    addChildWithTag(board, 0, tag);
    return board;
}

void cTrackSelectWindow::addArrows(int32_t previousTag, int32_t nextTag, float y)
{
    const float left = getSafeBottomLeft().x, right = getSafeTopRight().x;
    // A safe area 960 wide gives min(380, 100) = 100; one only 300 wide gives 50, which keeps the
    // arrows apart.
    const float a = std::min((right - left) * 0.5f - 100.0f, 100.0f);
    auto* previous = new cButtonNormal("images/button_arrow.png", "");
    previous->setPosition(left + a, y);
    previous->setKeyCode(Tesk::eGuiKey::Brake);
    listen(previous);
    addChildWithTag(previous, 0, previousTag);
    auto* next = new cButtonNormal("images/button_arrow.png", "");
    next->setScaleX(-1.0f);
    next->setPosition(right - a, y);
    next->setKeyCode(Tesk::eGuiKey::Gas);
    listen(next);
    addChildWithTag(next, 0, nextTag);
}

void cTrackSelectWindow::showNeighbour(int32_t step)
{
    const int32_t count = getTrackCount();
    if (count <= 0)
        return;
    // Stays -1 when no catalog entry has the shown id; the first match wins.
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i)
        if (getTrackIdAt(i) == mShownTrack)
            index = i;
    // The remainder of a negative number is negative in C++, hence the added count. With 5 tracks,
    // stepping back from 0 gives (-1 + 5) % 5 = 4, and stepping on from 4 gives 0.
    if (index >= 0)
        showTrack(getTrackIdAt(((index + step) % count + count) % count));
}
