#include "engine/core/cLogger.h"
#include "engine/core/cTimer.h"

#include <cstring>

// Entry point. The engine grows around this: for now it brings up the core services and exits.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: pexaro [--help]\n");
            return 0;
        }
    }
    Tesk::cLogger logger;
    Tesk::cTimer timer;
    Tesk::logMessage(Tesk::kLogInfo, "pexaro: engine core started");
    return 0;
}
