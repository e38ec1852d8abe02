// The farm world's life: the walk cells read from the walk map, the avatar, the animals with their
// hunger and feeding, and the pickups they leave.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cConfig.h"
#include "engine/gui/cDockLayout.h"
#include "engine/gui/cGuiAction.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cMultiLabel.h"
#include "engine/gui/cSprite.h"
#include "game/actors/ActorSupport.h"
#include "game/menus/cMessageBox.h"

#include "engine/core/cFile.h"
#include "engine/core/cFileManager.h"
#include "engine/core/cLogger.h"
#include "engine/core/cSingleton.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/cActorAnimal.h"
#include "game/actors/cActorDriver.h"
#include "game/data/cUserData.h"

#include <stb_image.h>

#include <cmath>
#include <cstdio>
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
constexpr const char* kFeedTutorialDone = "feedTutorialDone";
// The corn and coin icons of the GUI's fonts.
constexpr char kCornIcon = '\x02';
constexpr char kCoinIcon = '\x01';

// What each farm cell kind of animal is made of; kinds 6 and 8 .. 15.
struct sFarmAnimal
{
    int32_t kind;
    const char* model;
    int32_t type;
    float scale;
    const char* animation;
};
const sFarmAnimal kFarmAnimals[] = {
    {6, "models/animals/pig_anim.h3d", 1, 1.0f, "models/animals/pig_anim.anim"},
    {8, "models/animals/pug.h3d", 0, 1.0f, "models/animals/pug.anim"},
    {9, "models/animals/cow.h3d", 3, 1.0f, "models/animals/cow.anim"},
    {10, "models/animals/chicken.h3d", 2, 1.0f, "models/animals/chicken.anim"},
    {11, "models/animals/yeti.h3d", 4, 1.0f, "models/animals/yeti.anim"},
    {12, "models/animals/penguin.h3d", 5, 0.5f, "models/animals/penguin.anim"},
    {13, "models/animals/goat.h3d", 6, 1.0f, "models/animals/goat.anim"},
    {14, "models/animals/pony.h3d", 7, 1.0f, "models/animals/pony.anim"},
    {15, "models/animals/turkey.h3d", 8, 1.0f, "models/animals/turkey.anim"},
};

const sFarmAnimal* farmAnimal(int32_t kind)
{
    for (const sFarmAnimal& animal : kFarmAnimals)
        if (animal.kind == kind)
            return &animal;
    return nullptr;
}

Tesk::cGuiFiniteTimeAction* scaleTo(float scale, float seconds)
{
    return Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyScale(), scale, Tesk::eGuiEase::Linear, seconds, 1.0f);
}
} // namespace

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
    readWalkMap(pixels, width, height);
}

void cGameWorldGarage::readWalkMap(const uint8_t* pixels, int32_t width, int32_t height)
{
    mWalkCells.clear();
    if (!pixels || width <= 0 || height <= 0 || width % 8 != 0)
        return;
    // Column strips from the right edge leftwards, each from the top down; the first strips and rows
    // share cell 0. Only whole blocks are read, and only cells of the grid are written.
    for (int32_t end = width; end >= 8; end -= 8)
    {
        const int32_t cellX = std::max(31 - end / 8, 0);
        for (int32_t row = 0; row + 8 <= height; row += 8)
        {
            const int32_t cellY = std::max(row / 8 - 1, 0);
            if (!isGarageCell(cellX, cellY))
                continue;
            int32_t dark = 0;
            for (int32_t y = row; y < row + 8; ++y)
                for (int32_t x = end - 8; x < end; ++x)
                {
                    const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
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

void cGameWorldGarage::findFreeWalkCell(const Tesk::float3& point, float r1, float r2, int32_t& cellX,
                                        int32_t& cellY) const
{
    cellX = -1;
    cellY = -1;
    for (const sGarageCell& cell : mWalkCells)
    {
        if (cell.blocked != 0 || cell.reserved != 0)
            continue;
        const float dx = cell.position.x - point.x;
        const float dz = cell.position.z - point.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        if ((r1 > 0.0f && !(d > r1)) || (r2 > 0.0f && !(d < r2)))
            continue;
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

void cGameWorldGarage::walkAvatarTo(bool toCar)
{
    cActorDriver* avatar = mAvatar.get();
    if (!avatar)
        return;
    const Tesk::float3 point = toCar ? kCarWalkTarget : mRewardTarget;
    int32_t cellX = -1;
    int32_t cellY = -1;
    findFreeWalkCell(point, 4.0f, 8.0f, cellX, cellY);
    if (cellX < 0 || cellY < 0 || (cellX == 0 && cellY == 0))
        return;
    if (toCar)
        findWalkCellAt(kCarWalkTarget, cellX, cellY);
    avatar->placeAtCell(float(cellX), float(cellY));
    avatar->walkToSpot(cellX, cellY, mRewardTarget);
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
        if (animal && std::find(mNewAnimalIds.begin(), mNewAnimalIds.end(), animal->getUID()) != mNewAnimalIds.end())
            animal->setAIEnabled(true);
    mNewAnimalIds.clear();
}

bool cGameWorldGarage::spawnFarmCell(int32_t cellX, int32_t cellY, int32_t kind, bool settled, int32_t number,
                                     bool withSound)
{
    const sFarmAnimal* what = farmAnimal(kind);
    if (!what || !getRenderWorld())
        return false;
    const auto cell = std::find_if(mWalkCells.begin(), mWalkCells.end(), [cellX, cellY](const sGarageCell& c) {
        return c.cellX == cellX && c.cellY == cellY;
    });
    if (cell == mWalkCells.end())
        return false;
    cell->reserved = kind;
    const Tesk::float3 position = garageCellCentre(float(cellX), float(cellY), 0.0f);

    Tesk::cSmartPtr<cActorAnimal> animal(new cActorAnimal(what->type, number));
    animal->setRenderModelFilename(what->model);
    animal->setPosition(position);
    animal->setHeading(randomUnit() * 2.0f * float(M_PI) - float(M_PI));
    animal->setScale(what->scale);
    animal->setHome(float(cellX), float(cellY), 6.0f, 6.0f);
    animal->setCell(float(cellX), float(cellY));
    mGrid[cellY][cellX] = -1;
    if (settled)
        animal->setAIEnabled(true);
    else
    {
        mNewAnimalIds.push_back(animal->getUID());
        mRewardTarget = position;
    }
    addActor(animal.get());
    if (withSound)
        animal->playSound();
    if (Tesk::cRenderNodeModel* model = animal->getModelNode())
        for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(model->getNode(), true))
        {
            Tesk::cRenderResourceMaterial material(Tesk::cRenderNodeModel::getMeshMaterial(mesh));
            material.setShaderFlag("_F04_OccludedBlend", true);
        }
    mAnimals.emplace_back(animal.get());
    setActorAnimation(animal.get(), what->animation);
    return true;
}

bool cGameWorldGarage::effectsPoint(const Tesk::float3& point, Tesk::sGuiVec2& out) const
{
    const Tesk::cGuiManager* gui = service<Tesk::cGuiManager>();
    float x = 0.0f;
    float y = 0.0f;
    if (!gui || !mMeasuringLayout || !worldToScreen(point, x, y))
        return false;
    out = mMeasuringLayout->convertToNodeSpace(Tesk::sGuiVec2(x * gui->getSize().x, y * gui->getSize().y));
    return true;
}

void cGameWorldGarage::checkAnimalHunger(float dt)
{
    if (!(mHungerCountdown > 0.0f))
        return;
    mHungerCountdown -= dt;
    if (mHungerCountdown > 0.0f)
        return;
    mHungerCountdown = mHungerPeriod;

    cUserData* progress = service<cUserData>();
    const Tesk::cConfig* config = service<Tesk::cConfig>();
    const bool teach = !config || config->getIntOr(kFeedTutorialDone, 0) == 0;
    bool sound = false;
    bool fingerPlaced = false;
    for (const Tesk::cWeakPtr<cActorAnimal>& handle : mAnimals)
    {
        cActorAnimal* animal = handle.get();
        if (!animal)
            continue;
        // Pugs guard the farm; they are never hungry.
        if (!animal->isHungry() && animal->getType() != cActorAnimal::kPug && progress &&
            progress->isAnimalHungry(uint32_t(animal->getType()), uint32_t(animal->getIndex())))
        {
            animal->setHungry(true);
            sound = true;
        }
        if (!animal->isHungry() || fingerPlaced || !teach)
            continue;
        fingerPlaced = true;
        if (!mTutorialFinger && mEffectsLayout)
        {
            mTutorialFinger = new Tesk::cSprite("images/tutorial/tutorial_finger.png");
            mTutorialFinger->setScale(0.3f);
            mTutorialFinger->setActive(false);
            mEffectsLayout->addChild(mTutorialFinger.get(), 1);
            mTutorialFinger->runAction(
                new Tesk::cGuiRepeatForever(new Tesk::cGuiSequence(scaleTo(0.4f, 0.4f), scaleTo(0.3f, 0.4f))));
        }
        if (mTutorialFinger)
        {
            Tesk::sGuiVec2 at;
            const bool inFront = effectsPoint(animal->getPosition(), at);
            if (inFront)
                mTutorialFinger->setPosition(at);
            mTutorialFinger->setVisible(inFront);
        }
    }
    if (sound)
        playSound("sounds/staroff.wav", 0.75f);
}

void cGameWorldGarage::spawnEmote(int32_t rewardType, const Tesk::float3& position)
{
    Tesk::cSmartPtr<cActorAnimalReward> pickup(new cActorAnimalReward());
    pickup->setType(rewardType);
    pickup->setRenderModelFilename("models/Resources/emotes.h3d");
    const float u1 = randomUnit();
    const float u2 = randomUnit();
    pickup->setVelocity({u1 * 5.0f - 5.0f, 10.0f, u2 * 5.0f - 5.0f});
    pickup->setPosition(position);
    addActor(pickup.get());
    mPickups.emplace_back(pickup.get());
    playSound(rewardType == cActorAnimal::kRareReward ? "sounds/gem.wav" : "sounds/pop.wav", 0.75f);
}

int32_t cGameWorldGarage::pickupCoins(int32_t kind)
{
    static constexpr int32_t kBase[7] = {90, 50, 30, 120, 180, 1000, 220};
    if (kind == cActorAnimal::kRareReward)
        return kBase[kind];
    if (kind >= 0 && kind < 7)
        return kBase[kind] + std::rand() % kBase[kind];
    return 0;
}

void cGameWorldGarage::collectPickup(cActorAnimalReward* pickup)
{
    if (!pickup)
        return;
    const int32_t coins = pickupCoins(pickup->getType());
    if (cUserData* progress = service<cUserData>())
        progress->addCurrency(eCurrency::Coins, coins);
    playSound("sounds/cash.wav", 0.75f);

    Tesk::sGuiVec2 at;
    if (!mEffectsLayout || !effectsPoint(pickup->getPosition(), at))
        return;
    char text[24];
    std::snprintf(text, sizeof(text), "%c%d", kCoinIcon, int(coins));
    Tesk::cSmartPtr<Tesk::cMultiLabel> label =
        new Tesk::cMultiLabel(Tesk::sGuiText(text, true), "fonts/font_small.fnt", 500.0f);
    label->setScale(0.65f);
    label->setPosition(at);
    label->setActive(false);
    mEffectsLayout->addChild(label.get(), 1);
    label->runAction(new Tesk::cGuiSequence(
        new Tesk::cGuiDelay(0.5f),
        Tesk::cGuiLinearTo::create(Tesk::cWidget::getPropertyOpacity(), 0.0f, Tesk::eGuiEase::Linear, 2.0f, 1.0f),
        new Tesk::cGuiRemove()));
    label->runAction(Tesk::cGuiLinearBy::create(Tesk::cWidget::getPropertyPosition(), Tesk::sGuiVec2(0.0f, 50.0f),
                                                Tesk::eGuiEase::Linear, 3.0f, 1.0f));
}

void cGameWorldGarage::feedAnimal(cActorAnimal* animal)
{
    cUserData* progress = service<cUserData>();
    if (!animal || !progress)
        return;
    if (!progress->spendCurrency(eCurrency::Corn, 1))
    {
        const std::string title = std::string("GRANARY IS EMPTY ") + kCornIcon;
        const std::string text = std::string("FILL IT UP WITH CORN ") + kCornIcon + " BY PLAYING!";
        Tesk::cSmartPtr<cMessageBox> box =
            new cMessageBox(Tesk::sGuiText(title.c_str(), true), Tesk::sGuiText(text.c_str(), true), 0, false, 50.0f);
        box->addButton(0, Tesk::sGuiText("OK"), cMessageBox::kNoKey, Tesk::sGuiColor3f(1.0f, 1.0f, 1.0f));
        box->show();
        return;
    }
    animal->feed();
    progress->feedAnimal(uint32_t(animal->getType()), uint32_t(animal->getIndex()));
    if (mTutorialFinger)
    {
        mTutorialFinger->removeFromParent();
        mTutorialFinger.reset();
    }
    if (Tesk::cConfig* config = service<Tesk::cConfig>())
        config->setInt(kFeedTutorialDone, 1);
    Tesk::sGuiVec2 at;
    if (mEffectsLayout && effectsPoint(animal->getPosition() + Tesk::float3{0.0f, 0.5f, 0.0f}, at))
    {
        auto* corn = new Tesk::cSprite("images/corn.png");
        corn->setPosition(at);
        corn->setScale(1.5f);
        corn->setActive(false);
        mEffectsLayout->addChild(corn, 0);
        corn->runAction(new Tesk::cGuiSequence(new Tesk::cGuiDelay(0.2f), scaleTo(0.0f, 1.0f), new Tesk::cGuiRemove()));
    }
    playSound("sounds/animals/munch.wav", 1.0f);
}
