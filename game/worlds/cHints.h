#pragma once

#include "engine/core/cSingleton.h"

#include <string>
#include <vector>

// The advice texts the story mode's result panel shows under "HINT:", one list per way a run ends.
// One instance (cSingleton<cHints>::mSingleton), created by the splash state. Main thread only.
class cHints : public cSingleton<cHints>
{
public:
    cHints();
    ~cHints();
    cHints(const cHints&) = delete;
    cHints& operator=(const cHints&) = delete;

    // A text of the list at rand() mod its size: the process's generator, seeded at launch, so
    // repeats are allowed.
    std::string getFuelHint() const;
    std::string getCrashHint() const;
    std::string getFinishHint() const;

private:
    std::vector<std::string> mFuel;
    std::vector<std::string> mCrash;
    std::vector<std::string> mFinish;
};
