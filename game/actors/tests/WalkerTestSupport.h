#pragma once

#include "engine/core/cSmartPtr.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "game/actors/cActorDriver.h"
#include "game/actors/tests/FarmFixture.h"
#include "game/data/cGameData.h"
#include "game/data/cUserData.h"
#include "testing/TempDir.h"

#include <cmath>
#include <string>
#include <vector>

namespace actors_test
{

// The character parts a driver model names.
inline const std::vector<std::string>& driverParts()
{
    static const std::vector<std::string> parts = {"body", "head", "r_arm", "l_arm", "r_leg", "l_leg"};
    return parts;
}

// The skins of the dressing tests, catalogued as 0 ("A") and 12 ("B"), and a player wearing skin 4
// on the head, 40 on the body (above the catalog) and -1 on the legs (below it).
struct sPlayerInSkins
{
    explicit sPlayerInSkins(const testing_support::TempDir& dataFolder)
    {
        dataFolder.write("skins.json", std::string("{\"0\": \"A\", \"12\": \"B\"}"));
        data.loadSkins("skins.json");
        user.setDriverSkin(0, 4);
        user.setDriverSkin(1, 40);
        user.setDriverSkin(2, -1);
    }

    cGameData data;
    cUserData user;
};

// The farm fixture with the emote atlas and a driver model made in memory; every mesh material is
// a plain file in the data folder with the "tileIndex" uniform the atlas uses.
class WalkerFixture : public FarmFixture
{
protected:
    void SetUp() override
    {
        FarmFixture::SetUp();
        cActorMovableAI::registerClass();
        cActorDriver::registerClass();
        addModel(cActorMovableAI::kEmoteModel, {"billboard"}, 0.5f);
        addModel("driver.h3d", driverParts(), 0.3f);
    }

    // buildModel, with each mesh's material written and loaded.
    void addModel(const std::string& name, const std::vector<std::string>& meshes, float height)
    {
        for (const std::string& mesh : meshes)
        {
            const std::string material = name + "_" + mesh + ".material";
            mData.write(material, "<Material><Uniform name=\"tileIndex\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/></Material>");
            auto resource = std::make_unique<Tesk::cRenderResourceMaterial>(material.c_str(), 0);
            resource->loadFromFile();
            mResources.push_back(std::move(resource));
        }
        buildModel(name, meshes, height);
    }

    Tesk::cSmartPtr<cActorDriver> addDriver(int32_t mode = cActorBaseAI::eAIMode::Plain)
    {
        Tesk::cSmartPtr<cActorDriver> driver(new cActorDriver(mode));
        driver->setRenderModelFilename("driver.h3d");
        mWorld->addActor(driver.get());
        return driver;
    }

    // The first mesh of the actor's model with that name, or 0.
    static H3DNodeId meshNamed(Tesk::cActorMesh& actor, const std::string& name)
    {
        for (H3DNodeId mesh : Tesk::cRenderNodeModel::collectMeshNodes(actor.getModelNode()->getNode(), false))
            if (Tesk::cRenderNodeModel::getNodeName(mesh) == name)
                return mesh;
        return 0;
    }
};

} // namespace actors_test
