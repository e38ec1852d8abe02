#include "game/menus/cMenuWindowRegistry.h"

#include "game/menus/cCarEditWindow.h"
#include "game/menus/cCarListWindow.h"
#include "game/menus/cCarSelectWindow.h"
#include "game/menus/cCarUpgradeWindow.h"
#include "game/menus/cChassisSelectWindow.h"
#include "game/menus/cCustomizePlayerWindow.h"
#include "game/menus/cGarageWindow.h"
#include "game/menus/cMainMenuWindow.h"
#include "game/menus/cMapSelectWindow.h"
#include "game/menus/cProMapSelectWindow.h"
#include "game/menus/cStandInWindow.h"

#include <cstring>

namespace
{
// The create functions share one signature so that the table can point to them; each passes on
// just the arguments its window's constructor takes.
IMenuWindow* createMainMenu(const sMenuWindowArgs& args)
{
    return new cMainMenuWindow(args.dock);
}

IMenuWindow* createGarage(const sMenuWindowArgs& args)
{
    return new cGarageWindow(args.dock, args.fromMainMenu);
}

IMenuWindow* createMapSelect(const sMenuWindowArgs& args)
{
    return new cMapSelectWindow(args.dock);
}

IMenuWindow* createProMapSelect(const sMenuWindowArgs& args)
{
    return new cProMapSelectWindow(args.dock);
}

IMenuWindow* createCarSelect(const sMenuWindowArgs& args)
{
    // The number becomes a yes or no: 0 gives false, and 1, 2 or -1 give true.
    return new cCarSelectWindow(args.dock, args.parameter != 0, args.flag);
}

IMenuWindow* createCarEdit(const sMenuWindowArgs& args)
{
    return new cCarEditWindow(args.dock);
}

IMenuWindow* createCustomizePlayer(const sMenuWindowArgs& args)
{
    return new cCustomizePlayerWindow(args.dock);
}

IMenuWindow* createCarUpgrade(const sMenuWindowArgs& args)
{
    return new cCarUpgradeWindow(args.dock, 0);
}

IMenuWindow* createChassisSelect(const sMenuWindowArgs& args)
{
    return new cChassisSelectWindow(args.dock);
}

IMenuWindow* createCarList(const sMenuWindowArgs& args)
{
    return new cCarListWindow(args.dock);
}

// To put a real window in, give its line a create function in place of the stand-in.
const sMenuWindowKind kKinds[] = {
    {"mainmenu", 5, &createMainMenu, nullptr},           {"garage", 5, &createGarage, nullptr},
    {"carselect", 5, &createCarSelect, nullptr},         {"caredit", 7, &createCarEdit, nullptr},
    {"mapselect", 5, &createMapSelect, nullptr},         {"carupgrade", 5, &createCarUpgrade, nullptr},
    {"chassis", 5, &createChassisSelect, nullptr},       {"customizeplayer", 5, &createCustomizePlayer, nullptr},
    {"protrackselect", 5, &createProMapSelect, nullptr}, {"carlist", 5, &createCarList, nullptr},
};
} // namespace

const sMenuWindowKind* findMenuWindowKind(const char* name)
{
    // strcmp must not be given null, so a null name is answered here like an unknown one.
    if (!name)
        return nullptr;
    // The match is exact, including case. The pointer returned leads into the constant table, so
    // it stays valid and must not be deleted.
    for (const sMenuWindowKind& kind : kKinds)
        if (std::strcmp(kind.name, name) == 0)
            return &kind;
    return nullptr;
}

const sMenuWindowKind* getMenuWindowKinds(int* count)
{
    // The count comes from the array's size, so it follows when a row is added.
    if (count)
        *count = static_cast<int>(sizeof(kKinds) / sizeof(kKinds[0]));
    return kKinds;
}

IMenuWindow* createMenuWindow(const sMenuWindowKind& kind, const sMenuWindowArgs& args)
{
    if (kind.create)
        return kind.create(args);
    // Reached by a kind without a create function; one that has no description either gets a
    // default one. Both branches yield a temporary that ends with this statement, so the window
    // cannot hold on to a reference to it.
    return new cStandInWindow(args.dock, kind.standIn ? *kind.standIn : sStandInWindowDesc());
}
