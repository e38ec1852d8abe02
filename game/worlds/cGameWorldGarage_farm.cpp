// The farm world's farm: its models, the walk cells read from the walk map, the avatar, and what the
// animals and their pickups need of the world.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cFile.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/platform/audio/cAudioEngine.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cUserData.h"

#include <stb_image.h>

#include <cstdlib>
#include <memory>

namespace
{
template <class T> T* service()
{
    return cSingleton<T>::mSingleton;
}

constexpr const char* kWalkMap = "images/garage_walk_map.png";
constexpr const char* kAvatarModel = "models/driver/player.h3d";
constexpr const char* kAvatarAnimation = "models/driver/player.anim";
constexpr float kAvatarHeight = 1.2f;
// A walk-map block is blocked with this many dark pixels of its 64.
constexpr int32_t kBlockedPixels = 7;

void playSound(const char* name, float volume)
{
    if (Tesk::cAudioEngine* audio = service<Tesk::cAudioEngine>())
        if (Tesk::cSmartPtr<Tesk::cSoundSource> sound = audio->createSound(name, 0))
            sound->setVolume(volume);
}
} // namespace

// --- models ---

void cGameWorldGarage::buildFarm()
{
    addGarageObject(kGroundModel);
    addGarageObject(kBackgroundModel);
    addGarageObject(kHouseModel);
}

Tesk::cRenderNodeModel* cGameWorldGarage::addGarageObject(const char* name)
{
    if (!getRenderWorld())
        return nullptr;
    Tesk::cRenderResourceModel model(name, 0);
    model.loadNow();
    if (!model.isLoaded())
    {
        Tesk::logMessage(Tesk::kLogWarning, "Farm: model %s cannot be loaded", name);
        return nullptr;
    }
    auto node = std::make_unique<Tesk::cRenderNodeModel>(getRenderWorld(), model);
    node->setTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
    mFarmObjects.push_back(std::move(node));
    return mFarmObjects.back().get();
}

// --- walk cells ---

void cGameWorldGarage::loadWalkMap()
{
    mWalkCells.clear();
    Tesk::cFileManager* files = service<Tesk::cFileManager>();
    Tesk::cSmartPtr<Tesk::cFile> file = files ? files->openFile(kWalkMap) : Tesk::cSmartPtr<Tesk::cFile>();
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = nullptr;
    if (file && file->getData() && file->getSize() > 0)
        pixels = stbi_load_from_memory(file->getData(), file->getSize(), &width, &height, &channels, 3);
    if (!pixels)
    {
        Tesk::logMessage(Tesk::kLogWarning, "Invalid image format %s: ", kWalkMap);
        return;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
    if (width % 8 != 0)
        return;
    // Column strips from the right edge leftwards, each from the top down; the first strips and rows
    // share cell 0. Only whole blocks are read, and only cells of the grid are written.
    for (int end = width; end >= 8; end -= 8)
    {
        const int32_t cellX = std::max(31 - end / 8, 0);
        for (int row = 0; row + 8 <= height; row += 8)
        {
            const int32_t cellY = std::max(row / 8 - 1, 0);
            if (!isGarageCell(cellX, cellY))
                continue;
            int32_t dark = 0;
            for (int y = row; y < row + 8; ++y)
                for (int x = end - 8; x < end; ++x)
                {
                    const stbi_uc* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
                    dark += int(p[0]) + int(p[1]) + int(p[2]) < 3 ? 1 : 0;
                }
            sGarageCell cell;
            cell.position = garageCellCentre(float(cellX), float(cellY), 0.0f);
            cell.blocked = dark >= kBlockedPixels ? 1 : 0;
            cell.cellX = cellX;
            cell.cellY = cellY;
            cell.reserved = cell.blocked;
            mWalkCells.push_back(cell);
            mGrid[cellY][cellX] = 0;
        }
    }
}

void cGameWorldGarage::findWalkCellAt(const Tesk::float3& point, int32_t& cellX, int32_t& cellY) const
{
    cellX = -1;
    cellY = -1;
    for (const sGarageCell& cell : mWalkCells)
        if (point.x >= cell.position.x - 0.75f && point.x <= cell.position.x + 0.75f &&
            point.z >= cell.position.z - 0.75f && point.z <= cell.position.z + 0.75f)
        {
            cellX = cell.cellX;
            cellY = cell.cellY;
            return;
        }
}

// --- the avatar ---

void cGameWorldGarage::createPlayerAvatar()
{
    const int32_t cellX = kCellPairs[kCellPairCount - 1][0];
    const int32_t cellY = kCellPairs[kCellPairCount - 1][1];
    Tesk::cSmartPtr<cActorDriver> avatar(new cActorDriver(cActorBaseAI::eAIMode::FarmAvatar));
    avatar->setRenderModelFilename(kAvatarModel);
    avatar->setPosition(garageCellCentre(float(cellX), float(cellY), kAvatarHeight));
    avatar->setCell(float(cellX), float(cellY));
    avatar->setHome(16.0f, 16.0f, 12.0f, 12.0f);
    mGrid[cellY][cellX] = -1;
    addActor(avatar.get());
    setActorAnimation(avatar.get(), kAvatarAnimation);
    mAvatar = avatar.get();
}

void cGameWorldGarage::placeAvatarAtSpot()
{
    cActorDriver* avatar = mAvatar.get();
    if (!avatar)
        return;
    int32_t cellX = -1;
    int32_t cellY = -1;
    findWalkCellAt(kAvatarSpot, cellX, cellY);
    avatar->setTargetCell(float(cellX), float(cellY));
    avatar->setSpot(kAvatarSpot);
    avatar->placeAtSpot();
}

void cGameWorldGarage::setAvatarWalking(bool walk)
{
    cActorDriver* avatar = mAvatar.get();
    if (!avatar)
        return;
    if (walk)
        avatar->walkForward();
    else
        avatar->stopWalking();
}

void cGameWorldGarage::setPlayerSkin(int32_t skin, int32_t part)
{
    if (cActorDriver* avatar = mAvatar.get())
        applyDriverSkin(avatar, skin, part);
}

void cGameWorldGarage::setPlayerSkins()
{
    for (int32_t part = 0; part < 3; ++part)
        setPlayerSkin(mSkinSlots[part], part);
}

// --- animals and their pickups ---

void cGameWorldGarage::activateNewAnimals()
{
    for (const Tesk::cWeakPtr<cActorAnimal>& animal : mAnimals)
        if (animal)
            for (int32_t& id : mNewAnimalIds)
                if (id >= 0 && animal->getUID() == id)
                    animal->setAIEnabled(true);
    for (int32_t& id : mNewAnimalIds)
        id = -1;
}

void cGameWorldGarage::spawnEmote(int32_t rewardType, const Tesk::float3& position)
{
    Tesk::cSmartPtr<cActorAnimalReward> pickup(new cActorAnimalReward());
    pickup->setType(rewardType);
    pickup->setRenderModelFilename("models/Resources/emotes.h3d");
    const float u1 = float(std::rand()) / 2147483648.0f;
    const float u2 = float(std::rand()) / 2147483648.0f;
    pickup->setVelocity({u1 * 5.0f - 5.0f, 10.0f, u2 * 5.0f - 5.0f});
    pickup->setPosition(position);
    addActor(pickup.get());
    mPickups.emplace_back(pickup.get());
    playSound(rewardType == cActorAnimal::kRareReward ? "sounds/gem.wav" : "sounds/pop.wav", 0.75f);
}

void cGameWorldGarage::collectPickup(cActorAnimalReward* pickup)
{
    if (!pickup)
        return;
    static constexpr int32_t kBase[7] = {90, 50, 30, 120, 180, 1000, 220};
    const int32_t kind = pickup->getType();
    int32_t coins = 0;
    if (kind == cActorAnimal::kRareReward)
        coins = kBase[kind];
    else if (kind >= 0 && kind < 7)
        coins = kBase[kind] + std::rand() % kBase[kind];
    if (cUserData* progress = service<cUserData>())
        progress->addCurrency(0, coins);
    playSound("sounds/cash.wav", 0.75f);
}

void cGameWorldGarage::feedAnimal(cActorAnimal* animal)
{
    cUserData* progress = service<cUserData>();
    if (!animal || !progress || !progress->spendCurrency(1, 1))
        return;
    animal->feed();
    progress->feedAnimal(uint32_t(animal->getType()), uint32_t(animal->getIndex()));
    playSound("sounds/animals/munch.wav", 1.0f);
}
