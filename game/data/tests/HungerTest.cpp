/*
 * Checks the hunger countdown that cUserData keeps for each listed animal: feeding raises it and
 * passing time lowers it, down to zero. Entries are made either by feedAnimal and isAnimalHungry,
 * which also schedule a reminder in cDeviceAndSystem, or by loading a hand-built blob, so that
 * clock and seconds are known exactly. The clock tests then pass the time in through
 * advanceHungerClock and read the entries back.
 */
#include "engine/platform/net/cDeviceAndSystem.h"
#include "game/data/cUserData.h"
#include "game/data/tests/BlobBytes.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>

using data_test::Bytes;

namespace
{

const int64_t kClock = 1700000000;

// The pointer leads into the progress's own list, so look the entry up again after a call that may
// change the list. Null means the pair is not listed.
const sHungerEntry* entry(const cUserData& p, uint8_t type, uint8_t index)
{
    for (const sHungerEntry& e : p.getHungerEntries())
        if (e.type == type && e.index == index)
            return &e;
    return nullptr;
}

// Progress whose hunger clock and entries come from a saved "HUNG" chunk.
void loadHunger(cUserData& p, std::initializer_list<uint32_t> words)
{
    Bytes hung;
    hung.u64(uint64_t(kClock)).u32(uint32_t(words.size()));
    for (uint32_t w : words)
        hung.u32(w);
    Bytes blob;
    blob.u32(2).chunk("HUNG", hung);
    p.readBlob(blob.data(), blob.size());
}

TEST(Hunger, FeedingSetsFourHoursAndMovesTheOneReminder)
{
    cDeviceAndSystem system;
    cUserData p;
    p.feedAnimal(2, 0);
    ASSERT_NE(entry(p, 2, 0), nullptr);
    EXPECT_EQ(entry(p, 2, 0)->seconds, 0) << "a newly listed animal starts hungry";
    // The first call only listed the animal at 0 seconds; this one finds that entry and fills it
    // to 4 * 3600 = 14400.
    p.feedAnimal(2, 0);
    EXPECT_EQ(p.getHungerEntries().size(), 1u);
    EXPECT_GE(entry(p, 2, 0)->seconds, 14400);
    EXPECT_LE(entry(p, 2, 0)->seconds, 14415);
    ASSERT_EQ(system.getScheduledNotifications().size(), 1u);
    const cDeviceAndSystem::sNotification& n = system.getScheduledNotifications()[0];
    EXPECT_EQ(n.identifier, "feed");
    EXPECT_EQ(n.seconds, 14400);
    EXPECT_EQ(n.title, "Your animals are hungry!");
    EXPECT_EQ(n.body, "Come back and feed them!");
}

TEST(Hunger, AnAnimalNeverSeenIsListedAndThenHungry)
{
    cDeviceAndSystem system;
    cUserData p;
    // Asking lists the animal and answers no; the entry starts at 0 seconds, so the second
    // question answers yes.
    EXPECT_FALSE(p.isAnimalHungry(7, 1));
    EXPECT_EQ(system.getScheduledNotifications().size(), 1u);
    EXPECT_TRUE(p.isAnimalHungry(7, 1));
    EXPECT_EQ(p.getHungerEntries().size(), 1u);
}

TEST(Hunger, CountdownsFollowTheWallClock)
{
    // Three hours are 10800 s, so 14405 - 10800 leaves 3605.
    const struct
    {
        int64_t later;
        uint16_t left;
    } cases[] = {
        {0, 14405},     {3 * 3600, 3605}, // three hours away
        {5 * 3600, 0},                    // five hours away: hungry
        {-3600, 14405},                   // the clock set back an hour lowers nothing
        {70000, 0},                       // at most 65535 s in one tick, still more than any countdown
    };
    for (const auto& c : cases)
    {
        cUserData p;
        // The second word is type 2, index 3 with 0xFFFF = 65535 s, the largest 16-bit countdown,
        // which one capped tick brings exactly to 0.
        loadHunger(p, {0x01023845u /* type 1, index 2, 14405 s */, 0x0203FFFFu});
        p.advanceHungerClock(kClock + c.later);
        EXPECT_EQ(entry(p, 1, 2)->seconds, c.left) << c.later;
        EXPECT_EQ(p.getHungerClock(), kClock + c.later);
        if (c.later == 70000)
            EXPECT_EQ(entry(p, 2, 3)->seconds, 0) << "lowered by 65535";
    }
    // Backward, then forward again: only the time after the new clock counts.
    cUserData p;
    loadHunger(p, {0x01023845u});
    p.advanceHungerClock(kClock - 3600);
    p.advanceHungerClock(kClock - 3600 + 5);
    EXPECT_EQ(entry(p, 1, 2)->seconds, 14400);
}

TEST(Hunger, ClockRunsOnAcross2038AndSurvivesDamagedClocks)
{
    cUserData p;
    loadHunger(p, {0x01020064u /* 100 s */});
    p.setHungerClock(int64_t(INT32_MAX) - 10);
    // The step crosses the 32-bit limit and is 30 s long: 100 - 30 = 70.
    p.advanceHungerClock(int64_t(INT32_MAX) + 20);
    EXPECT_EQ(entry(p, 1, 2)->seconds, 70);
    // From here to kClock, and below from INT64_MAX to -5, the difference does not fit in int64_t,
    // so a plain subtraction would overflow.
    p.setHungerClock(INT64_MIN);
    p.advanceHungerClock(kClock);
    EXPECT_EQ(entry(p, 1, 2)->seconds, 0);
    p.setHungerClock(INT64_MAX);
    p.advanceHungerClock(-5);
    EXPECT_EQ(p.getHungerClock(), -5);
}

TEST(Hunger, TypesAndIndicesBeyondEightBitsAreRefused)
{
    cDeviceAndSystem system;
    cUserData p;
    testing_support::LogCapture log;
    // Cut to 8 bits, 256 would become 0, 300 would become 44 and 258 would become 2.
    p.feedAnimal(256, 1);
    p.feedAnimal(1, 300);
    EXPECT_FALSE(p.isAnimalHungry(258, 2));
    EXPECT_EQ(log.count("Invalid animals type"), 2u);
    EXPECT_EQ(log.count("Invalid animals index"), 1u);
    EXPECT_TRUE(p.getHungerEntries().empty()) << "stored in 8 bits they would alias other animals";
    EXPECT_TRUE(system.getScheduledNotifications().empty());
}

} // namespace
