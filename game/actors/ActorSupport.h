#pragma once

#include "engine/core/VectorMath.h"

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pugi
{
class xml_document;
}

class cLevel;
class cHeightfield;
class cActorVehicle;
class IRaceWorld;

namespace Tesk
{
class cActor;
} // namespace Tesk

// The race world's track profile, or null without a race world or on a level without a heightmap.
const cHeightfield* raceHeightfield(IRaceWorld* race);

// The application's detail level ("LevelOfDetail": 0 low, 1 medium, 2 high); 2 without settings.
int detailLevel();
// A uniform value in [0, 1) from the C library generator (rand() / 2^31).
float randomUnit();
// The actor is the player's kind of car (cActorVehicle or a class registered below it).
bool isCar(const Tesk::cActor* actor);
// Plays a sound once (not positional) at the volume and pitch; nothing without an audio engine.
void playSound(const char* name, float volume, float pitch = 1.0f);
// A file name from level data, or empty (with a log line) when it would leave the data folder.
std::string dataFileName(const std::string& name, const char* what);
// The bytes of a file level data names (`what` says whose name it is), read through the file
// manager; false when it is outside the data folder, missing or empty (logged with the file's name).
bool readLevelFile(const std::string& name, const char* what, std::vector<char>& bytes);
// An XML text of level data that must have the root element: false, with "<what> <name>: <what is
// wrong>" logged, when it is not XML or lacks the root.
bool parseLevelXml(const char* text, size_t size, const char* rootName, const char* what, const std::string& name,
                   pugi::xml_document& doc);

btTransform toTransform(const Tesk::float3& position, const Tesk::float4& rotation);
// The column-major node matrix of a body transform with its rotation columns scaled by s.
void toNodeMatrix(const btTransform& t, float scale, float out[16]);

namespace Tesk
{
class BulletRigidBody;
}
// The chassis body of a car actor, or null for anything else.
Tesk::BulletRigidBody* carChassis(Tesk::cActor* actor);
