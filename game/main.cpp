/*
 * Parses the command line, answers a help request or a bad option itself, and otherwise passes the
 * options and data folder to runPexaro, whose result becomes the exit code.
 */
#include "game/app/AppDelegate.h"

#include <SDL.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    const sCommandLine options = parseCommandLine(argc, argv);
    if (options.help)
    {
        std::fputs(commandLineUsage(), stdout);
        return 0;
    }
    if (!options.error.empty())
    {
        std::fprintf(stderr, "pexaro: %s\n%s", options.error.c_str(), commandLineUsage());
        return 2;
    }
    // The build's data folder sits beside the program's folder.
    std::string dataFolder = "data";
    // On null the relative "data" stands.
    if (char* base = SDL_GetBasePath())
    {
        dataFolder = std::string(base) + "../data";
        SDL_free(base);
    }
    return runPexaro(options, dataFolder);
}
