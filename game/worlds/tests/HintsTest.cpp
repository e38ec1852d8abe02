/*
 * Checks the hint getters against a table of expected texts, first by predicting single picks from
 * a known seed, then by drawing many times, and checks that the singleton pointer follows the
 * object's lifetime.
 */
#include "game/worlds/cHints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{

struct HintList
{
    const char* name;
    // A pointer to member lets one loop run the same checks on every getter, called as
    // (hints.*list.get)().
    std::string (cHints::*get)() const;
    std::vector<std::string> texts;
};

const std::vector<HintList>& lists()
{
    // The order of the texts matters, because the seeded check compares by position.
    static const std::vector<HintList> all = {
        {"fuel", &cHints::getFuelHint, {"Upgrade the engine to consume less fuel!", "You should upgrade the engine!"}},
        {"crash",
         &cHints::getCrashHint,
         {"Suspension upgrade improves drivability.", "Chassis upgrade improves car's health.",
          "Upgrade the drivetrain to climb hills more easily.", "Upgrade the engine to climb hills more easily.",
          "Chassis upgrade makes your car fly farther."}},
        {"finish",
         &cHints::getFinishHint,
         {"You can unlock other tracks in the menu!", "You can build your own car in the garage.",
          "You can dress your character in the house."}},
    };
    return all;
}

} // namespace

TEST(HintsTest, TheInstancePointerLivesWithTheObject)
{
    // Holds only while no other cHints is alive in the process.
    EXPECT_EQ(cSingleton<cHints>::mSingleton, nullptr);
    {
        cHints hints;
        EXPECT_EQ(cSingleton<cHints>::mSingleton, &hints);
    }
    EXPECT_EQ(cSingleton<cHints>::mSingleton, nullptr);
}

// Each getter draws once from the process's generator and takes the entry at that value mod the
// list's size; over many draws every entry of its own list comes out, and nothing of another.
TEST(HintsTest, EachListYieldsItsOwnTextsPickedByRandModSize)
{
    cHints hints;
    for (const HintList& list : lists())
    {
        SCOPED_TRACE(list.name);
        for (unsigned seed : {1u, 2u, 77u, 4096u})
        {
            std::srand(seed);
            const size_t index = size_t(std::rand()) % list.texts.size();
            // Seeding again rewinds the generator, so the getter draws the number just used for
            // the index: a draw of 7 over five texts gives entry 2.
            std::srand(seed);
            EXPECT_EQ((hints.*list.get)(), list.texts[index]) << "seed " << seed;
        }
        std::srand(12345);
        std::set<std::string> seen;
        for (int i = 0; i < 200; ++i)
        {
            const std::string text = (hints.*list.get)();
            EXPECT_NE(std::find(list.texts.begin(), list.texts.end(), text), list.texts.end()) << text;
            seen.insert(text);
        }
        // The set drops repeats and each text was found in the list, so equal sizes mean none was
        // missed.
        EXPECT_EQ(seen.size(), list.texts.size()) << "every entry can come out";
    }
}
