#include "engine/core/fuzz/FuzzSupport.h"
#include "engine/platform/shell/cInputScript.h"

#include <SDL.h>

#include <cstdint>
#include <string>

// Any text as an --input file: it is accepted or refused. An accepted script is in frame order, and
// all its events (virtual controllers included) go into SDL's queue and its controllers away again
// without fault.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool sdl = SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) == 0;
    {
        cocos2d::cInputScript script;
        if (!script.parse(std::string(reinterpret_cast<const char*>(data), size), "input.txt"))
            return 0;
        const auto& lines = script.getLines();
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i - 1].frame > lines[i].frame)
                __builtin_trap();
        if (!sdl)
            return 0;
        script.inject(script.getLastFrame());
        SDL_PumpEvents();
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return 0;
}
