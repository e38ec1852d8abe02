// pexaro_seed_progress DATA [features=BITS] [coins=N] [corn=N] [gifts=N] [vehicle=ID]...
// [config.KEY=N]... [rater.next=SECONDS]: writes the progress of a player who got that far into the
// user folder (XDG_DATA_HOME/pexaro, as pexaro finds it), so a headless run can start where a test
// needs it: a new player's progress (the hay buggy as car 0) with the feature flags set, the coins
// and corn added, the farm's rewards 0 .. N earned and presented, for each vehicle given the vehicle
// owned with a stock car of it, the configuration's integers given (the tutorials' marks) and the
// date (seconds since 1970) from which the rating prompt may ask. The configuration is salted with
// the data folder's settings, as the game's own. Exit status 0 when written, 2 on bad arguments, 1
// when it cannot be saved.
// pexaro_seed_progress DATA --read prints the stored progress instead (coins, corn, features, the
// current car, then a line per car: vehicle, kind, upgrade levels, name), for a run's checks; exit
// status 1 when there is none.
// pexaro_seed_progress DATA --shared prints, a line per car, what sharing stored with it: "car N
// kind K author "..." source "..." link "..." rated 0|1" (an unset source or link as "-").
// pexaro_seed_progress DATA --body N prints car N's saved voxel body read from its "chassis_%d.dat":
// "box OX OY OZ SX SY SZ", then "X Y Z 0xWORD" for every present voxel (face bits cleared); exit
// status 1 when the car has no body.
#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cSettings.h"
#include "engine/core/cUserStorage.h"
#include "game/data/cUserData.h"
#include "game/online/cAppRater.h"
#include "game/voxel/cVoxelVolume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: pexaro_seed_progress DATA [features=BITS] [coins=N] [corn=N] [gifts=N] "
                             "[vehicle=ID]... [config.KEY=N]... [rater.next=SECONDS] | --read | --shared | --body N\n");
        return 2;
    }
    Tesk::cSettings settings;
    if (!settings.load(std::string(argv[1]) + "/settings.cfg"))
        return 2;
    Tesk::cConfig config("config.dat", settings.getString("config_salt"), settings.getString("config_salt2"),
                         Tesk::cUserStorage(""));
    const bool read = argc == 3 && std::strcmp(argv[2], "--read") == 0;
    const bool readShared = argc == 3 && std::strcmp(argv[2], "--shared") == 0;
    const bool readBody = argc == 4 && std::strcmp(argv[2], "--body") == 0;
    if ((read || readShared || readBody) && !config.load())
    {
        std::fprintf(stderr, "pexaro_seed_progress: no saved progress to read\n");
        return 1;
    }
    // The progress reads the cars' bodies from the user storage through the file manager.
    Tesk::cFileManager files(argv[1], 0u);
    cUserData progress;
    progress.load();
    if (readBody)
    {
        const cVoxelVolume* body = progress.getCarBody(int32_t(std::strtol(argv[3], nullptr, 10)));
        if (!body)
        {
            std::fprintf(stderr, "pexaro_seed_progress: car %s has no saved body\n", argv[3]);
            return 1;
        }
        std::printf("box %d %d %d %d %d %d\n", int(body->getOriginX()), int(body->getOriginY()),
                    int(body->getOriginZ()), int(body->getSizeX()), int(body->getSizeY()), int(body->getSizeZ()));
        for (int32_t z = body->getOriginZ(); z < body->getOriginZ() + body->getSizeZ(); ++z)
            for (int32_t y = body->getOriginY(); y < body->getOriginY() + body->getSizeY(); ++y)
                for (int32_t x = body->getOriginX(); x < body->getOriginX() + body->getSizeX(); ++x)
                {
                    uint32_t word = 0;
                    if (body->getVoxel(x, y, z, word) && word != 0)
                        std::printf("%d %d %d 0x%08x\n", int(x), int(y), int(z), unsigned(word & ~kVoxelFaceBits));
                }
        return 0;
    }
    if (read)
    {
        std::printf("coins %u corn %u features 0x%x current %d cars %d\n", progress.getCurrency(0),
                    progress.getCurrency(1), progress.getFeatures(), progress.getCurrentCar(), progress.getCarCount());
        for (int32_t i = 0; i < progress.getCarCount(); ++i)
            std::printf("car %d vehicle %d kind %d levels %d %d %d %d name \"%s\"\n", int(i),
                        int(progress.getCarVehicle(i)), int(progress.getCarKind(i)),
                        int(progress.getCarUpgradeLevel(i, 0)), int(progress.getCarUpgradeLevel(i, 1)),
                        int(progress.getCarUpgradeLevel(i, 2)), int(progress.getCarUpgradeLevel(i, 3)),
                        progress.getCarName(i));
        return 0;
    }
    if (readShared)
    {
        const auto text = [](const char* s) { return s ? s : "-"; };
        for (int32_t i = 0; i < progress.getCarCount(); ++i)
            std::printf("car %d kind %d author \"%s\" source \"%s\" link \"%s\" rated %d\n", int(i),
                        int(progress.getCarKind(i)), progress.getCarAuthor(i), text(progress.getCarSourceId(i)),
                        text(progress.getCarLink(i)), progress.isCarRated(i) ? 1 : 0);
        return 0;
    }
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
        else if (key == "gifts")
            progress.mGiftsOpened = progress.mGiftsEarned = int32_t(value);
        else if (key == "vehicle")
        {
            progress.addVehicle(int32_t(value));
            progress.addCar(int32_t(value), -2);
        }
        else if (key == "rater.next")
            cAppRater::writeNextDate(config, int64_t(std::strtoll(equals + 1, nullptr, 0)));
        else if (key.rfind("config.", 0) == 0 && key.size() > 7)
            config.setInt(key.substr(7), int32_t(value));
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
