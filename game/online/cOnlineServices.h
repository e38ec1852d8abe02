#pragma once

// The online services the application creates at launch: the community database client, the
// file-hosting client and the community-content manager (the rating prompt and the share sheet
// have headers of their own).
#include "engine/platform/net/cSocialGaming.h" // the Game Center layer
#include "game/online/cContentDbClient.h"
#include "game/online/cContentManager.h"
#include "game/online/cDropboxClient.h"
