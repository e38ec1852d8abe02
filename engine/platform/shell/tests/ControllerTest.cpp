/*
 * Feeds connects, button changes, pauses and disconnects to a MyControllerDelegate and compares
 * the input records it queues with literal lists of type, player and value. The queue is shared
 * with other tests, so each test that reads it empties it first. The last test checks the choice
 * of a player number alone.
 */
#include "engine/platform/shell/CCController.h"
#include "engine/platform/shell/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace cocos2d;

namespace
{

using Records = std::vector<std::vector<int>>;

// Empties the queue while reading it, so a second call sees just what was queued after the first.
// The third number is a kind in types 16 and 17 and a button code in types 13 and 14.
Records records()
{
    Records out;
    for (const auto& e : shell_test::drainInput())
        out.push_back({e.type, e.getInt(0), e.getInt(1)});
    return out;
}

TEST(ControllerTest, ButtonChangesAreFilteredPerPlayer)
{
    shell_test::drainInput();
    MyControllerDelegate d;
    d.gameControllerDidConnect(0, eControllerKind::ExtendedGamepad);
    d.gameControllerDidConnect(1, eControllerKind::Gamepad);
    d.onControllerButton(0, eControllerButton::A, true);
    d.onControllerButton(0, eControllerButton::A, true); // still held: nothing
    d.onControllerButton(1, eControllerButton::A, true); // another player's bits
    d.onControllerButton(0, eControllerButton::A, false);
    d.onControllerButton(0, eControllerButton::A, false);
    d.onControllerButton(0, eControllerButton::None, true);
    d.onControllerButton(0, eControllerButton::DpadLeft, false); // never pressed
    // Seven button calls leave three records, as a call that changes no held bit queues nothing.
    EXPECT_EQ(records(), (Records{{16, 0, 4}, {16, 1, 3}, {13, 0, 1}, {13, 1, 1}, {14, 0, 1}}));
}

TEST(ControllerTest, PauseIsAlwaysAPressReleasePair)
{
    shell_test::drainInput();
    MyControllerDelegate d;
    d.gameControllerDidConnect(2, eControllerKind::Gamepad);
    // Throws away the connect record, so the comparison below holds the pause pairs alone.
    records();
    d.onControllerPause(2);
    d.onControllerPause(2);
    EXPECT_EQ(records(), (Records{{13, 2, 7}, {14, 2, 7}, {13, 2, 7}, {14, 2, 7}}));
}

TEST(ControllerTest, DisconnectForgetsHeldButtonsAndReconnectStartsClean)
{
    shell_test::drainInput();
    MyControllerDelegate d;
    d.gameControllerDidConnect(0, eControllerKind::Gamepad);
    d.onControllerButton(0, eControllerButton::B, true);
    d.gameControllerDidDisconnect(0, eControllerKind::Gamepad);
    EXPECT_FALSE(d.hasPlayer(0));
    d.gameControllerDidConnect(0, eControllerKind::Gamepad);
    d.onControllerButton(0, eControllerButton::B, true);
    // The second {13, 0, 2} would be missing if B still counted as held after the disconnect.
    EXPECT_EQ(records(), (Records{{16, 0, 3}, {13, 0, 2}, {17, 0, 3}, {16, 0, 3}, {13, 0, 2}}));
}

TEST(ControllerTest, PlayersGetTheLowestFreeNumber)
{
    EXPECT_EQ(MyControllerDelegate::lowestFreePlayer({}), 0);
    EXPECT_EQ(MyControllerDelegate::lowestFreePlayer({0}), 1);
    EXPECT_EQ(MyControllerDelegate::lowestFreePlayer({1}), 0);
    EXPECT_EQ(MyControllerDelegate::lowestFreePlayer({0, 1, 3}), 2);
}

} // namespace
