#include "game/online/tests/threaded/DbServerEnvironment.h"

// The program's one test database server, shared by its tests.
testing::Environment* const gSharingDbServer = testing::AddGlobalTestEnvironment(new DbServerEnvironment);
