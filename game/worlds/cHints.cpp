/*
 * Keeps fixed advice texts and hands out one at random from the list that fits how the run ended.
 */
#include "game/worlds/cHints.h"

#include <cstdlib>

namespace
{

std::string pick(const std::vector<std::string>& hints)
{
    // The test for an empty list also avoids a modulo by zero. With five hints, a rand() of 13
    // picks index 3.
    return hints.empty() ? std::string() : hints[size_t(std::rand()) % hints.size()];
}

} // namespace

cHints::cHints()
    : mFuel{"Upgrade the engine to consume less fuel!", "You should upgrade the engine!"},
      mCrash{"Suspension upgrade improves drivability.", "Chassis upgrade improves car's health.",
             "Upgrade the drivetrain to climb hills more easily.", "Upgrade the engine to climb hills more easily.",
             "Chassis upgrade makes your car fly farther."},
      mFinish{"You can unlock other tracks in the menu!", "You can build your own car in the garage.",
              "You can dress your character in the house."}
{
    mSingleton = this;
}

cHints::~cHints()
{
    // Cleared only if it still points here, so destroying an older instance does not unregister a
    // newer one.
    if (mSingleton == this)
        mSingleton = nullptr;
}

std::string cHints::getFuelHint() const
{
    return pick(mFuel);
}

std::string cHints::getCrashHint() const
{
    return pick(mCrash);
}

std::string cHints::getFinishHint() const
{
    return pick(mFinish);
}
