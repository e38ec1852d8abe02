// The car select window's sharing dialogs: importing a car (the player's cloud files, the
// community, a link), rating and reporting a downloaded car. The window shows their buttons; what
// they open comes with the community services, which fill these functions in. Until then a press
// is only logged.
#include "engine/core/cLogger.h"
#include "game/menus/cCarSelectWindow.h"

void cCarSelectWindow::startImport()
{
    Tesk::logMessage(Tesk::kLogInfo, "Car select: importing cars is not available yet");
}

void cCarSelectWindow::onSharingButton(int32_t tag)
{
    Tesk::logMessage(Tesk::kLogInfo, "Car select: sharing button %d is not available yet", int(tag));
}
