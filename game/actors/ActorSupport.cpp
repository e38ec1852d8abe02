/*
 * Small services shared by the actors: finding the race world's heightfield, recognising cars,
 * playing one-off sounds, reading level files and converting transforms for physics and rendering.
 * The functions keep no state of their own and reach the engine through its singletons at the time
 * of the call. Several answer null, false or a default when a singleton or object is absent, so
 * callers can run without it. Level data usually passes through readLevelFile, which fills a byte
 * vector, and then through parseLevelXml.
 */
#include "game/actors/ActorSupport.h"

#include "engine/core/cConfig.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cObject.h"
#include "engine/physics/BulletVehicle.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/platform/audio/cSoundSource.h"
#include "engine/root/cActor.h"
#include "engine/root/cGameWorld.h"
#include "game/actors/IRaceWorld.h"
#include "game/actors/cRaceWorldUser.h"
#include "game/levels/LevelData.h"
#include "game/levels/cLevel.h"
#include "game/levels/cLevelComponent_Heightmap.h"
#include "game/vehicles/cActorVehicle.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>

using namespace Tesk;

// The cast goes sideways from cActor to an interface that the actor may or may not implement;
// other actors are left alone. A null race is passed on as it is.
void handRaceWorld(cActor& actor, IRaceWorld* race)
{
    if (auto* user = dynamic_cast<cRaceWorldUser*>(&actor))
        user->setRaceWorld(race);
}

const cHeightfield* raceHeightfield(IRaceWorld* race)
{
    cLevel* level = race != nullptr ? race->getLevel() : nullptr;
    const sClassInfo* heightmapClass = findClass("cLevelComponent_Heightmap");
    if (level == nullptr || heightmapClass == nullptr)
        return nullptr;
    auto* heightmap = dynamic_cast<cLevelComponent_Heightmap*>(level->findComponent(heightmapClass));
    return heightmap != nullptr ? heightmap->getHeightfield() : nullptr;
}

int detailLevel()
{
    // The 2 appears twice on purpose: once as the fallback given to getIntOr, once for running
    // without a configuration.
    cConfig* config = cConfig::mSingleton;
    return config != nullptr ? config->getIntOr("LevelOfDetail", 2) : 2;
}

// Draws from the C library's shared sequence, so each call also shifts the numbers that other
// users of rand() get.
float randomUnit()
{
    // RAND_MAX / 2^31 rounds to 1 in float; keep the top of the range below it.
    return std::min(float(double(rand()) / 2147483648.0), 0.99999994f);
}

bool isCar(const cActor* actor)
{
    return dynamic_cast<const cActorVehicle*>(actor) != nullptr;
}

BulletRigidBody* carChassis(cActor* actor)
{
    auto* car = dynamic_cast<cActorVehicle*>(actor);
    // Null also for a car that has no model, so a null result doesn't prove that the actor isn't a
    // car.
    return car != nullptr && car->getCarModel() != nullptr ? car->getCarModel()->getChassis() : nullptr;
}

void playSound(const char* name, float volume, float pitch)
{
    cAudioEngine* audio = cAudioEngine::mSingleton;
    if (audio == nullptr)
        return;
    // The handle is local and not returned, so the caller can't change or stop the sound
    // afterwards.
    cSmartPtr<cSoundSource> sound = audio->createSound(name, 0);
    sound->setVolume(volume);
    if (pitch != 1.0f)
        sound->setPitch(pitch);
}

std::string dataFileName(const std::string& name, const char* what)
{
    return isDataRelativePath(name, what) ? name : std::string();
}

bool readLevelFile(const std::string& name, const char* what, std::vector<char>& bytes)
{
    // Clearing first means that a failed read leaves an empty vector, not the bytes of an earlier
    // file.
    bytes.clear();
    Tesk::cFileManager* files = Tesk::cFileManager::mSingleton;
    // The empty name is tested before dataFileName, so a file that level data leaves unset is
    // refused without reaching the path check.
    if (files == nullptr || name.empty() || dataFileName(name, what).empty())
        return false;
    Tesk::cSmartPtr<Tesk::cFile> file = files->openFile(name);
    if (!file->isLoaded() || file->getData() == nullptr || file->getSize() <= 0)
    {
        Tesk::logMessage(Tesk::kLogWarning, "%s %s: %s", what, name.c_str(), file->isLoaded() ? "empty" : "missing");
        return false;
    }
    const char* data = reinterpret_cast<const char*>(file->getData());
    // Copies the bytes, so they outlive the file handle. No terminating NUL is added; pass the
    // size along.
    bytes.assign(data, data + file->getSize());
    return true;
}

bool parseLevelXml(const char* text, size_t size, const char* rootName, const char* what, const std::string& name,
                   pugi::xml_document& doc)
{
    // load_buffer parses its own copy, so the caller may free text afterwards. When only the root
    // element is missing, doc still holds the parsed tree although the result is false.
    const pugi::xml_parse_result parsed = doc.load_buffer(text, size);
    if (!parsed)
        Tesk::logMessage(Tesk::kLogWarning, "%s %s: not XML (%s at byte %d)", what, name.c_str(), parsed.description(),
                         int(parsed.offset));
    else if (!doc.child(rootName))
        Tesk::logMessage(Tesk::kLogWarning, "%s %s: no %s element", what, name.c_str(), rootName);
    return parsed && doc.child(rootName);
}

btTransform toTransform(const float3& position, const float4& rotation)
{
    return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w),
                       btVector3(position.x, position.y, position.z));
}

void toNodeMatrix(const btTransform& t, float scale, float out[16])
{
    const btMatrix3x3& basis = t.getBasis();
    for (int c = 0; c < 3; ++c)
    {
        // Bullet's basis is indexed row first, the output column first: row 1 of column 0 lands in
        // out[1]. The scale touches only these nine values, so the position is not multiplied.
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = float(basis[r][c]) * scale;
        out[c * 4 + 3] = 0;
    }
    out[12] = float(t.getOrigin().x());
    out[13] = float(t.getOrigin().y());
    out[14] = float(t.getOrigin().z());
    out[15] = 1;
}
