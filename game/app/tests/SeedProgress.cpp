// pexaro_seed_progress DATA [features=BITS] [coins=N] [corn=N] [vehicle=ID]...: writes the progress
// of a player who got that far into the user folder (XDG_DATA_HOME/pexaro, as pexaro finds it), so a
// headless run can start where a test needs it: a new player's progress (the hay buggy as car 0)
// with the feature flags set, the coins and corn added and, for each vehicle given, the vehicle
// owned with a stock car of it. The configuration is salted with the data folder's settings, as the
// game's own. Exit status 0 when written, 2 on bad arguments, 1 when it cannot be saved.
#include "engine/core/cConfig.h"
#include "engine/core/cSettings.h"
#include "engine/core/cUserStorage.h"
#include "game/data/cUserData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: pexaro_seed_progress DATA [features=BITS] [coins=N] [corn=N] [vehicle=ID]...\n");
        return 2;
    }
    Tesk::cSettings settings;
    if (!settings.load(std::string(argv[1]) + "/settings.cfg"))
        return 2;
    Tesk::cConfig config("config.dat", settings.getString("config_salt"), settings.getString("config_salt2"),
                         Tesk::cUserStorage(""));
    cUserData progress;
    progress.load();
    for (int i = 2; i < argc; ++i)
    {
        const char* equals = std::strchr(argv[i], '=');
        if (!equals)
            return 2;
        const std::string key(argv[i], size_t(equals - argv[i]));
        const long value = std::strtol(equals + 1, nullptr, 0);
        if (key == "features")
            progress.setFeature(uint32_t(value));
        else if (key == "coins")
            progress.addCurrency(0, int32_t(value));
        else if (key == "corn")
            progress.addCurrency(1, int32_t(value));
        else if (key == "vehicle")
        {
            progress.addVehicle(int32_t(value));
            progress.addCar(int32_t(value), -2);
        }
        else
        {
            std::fprintf(stderr, "pexaro_seed_progress: unknown %s\n", key.c_str());
            return 2;
        }
    }
    progress.save(false);
    if (!config.save())
        return 1;
    std::printf("pexaro_seed_progress: features 0x%x, %d cars\n", progress.getFeatures(), progress.getCarCount());
    return 0;
}
