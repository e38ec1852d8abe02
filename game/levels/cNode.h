#pragma once

#include "engine/core/VectorMath.h"
#include "engine/core/cSmartPtr.h"

#include <cstdint>
#include <memory>

namespace Tesk
{
class cActor;
class cRenderNode;
class cRenderNodeModel;
} // namespace Tesk

class cLevel;
class cNodeTemplate;

// A placed node of a level: a template id with a position, rotation and scale. The level holds
// one reference on each node; create() instantiates the template in the level's world (a render
// model or an actor), destroyInstance() takes it away again, any number of times. Main thread only.
class cNode : public Tesk::cSmartPtrBase
{
public:
    enum : int32_t
    {
        kTypeMesh = 0,
        kTypeActor = 1,
    };

    cNode(cLevel* level, uint32_t templateId, const Tesk::float3& position, float scale);

    virtual int32_t getType() const = 0;
    // Centre and size of what the node shows, in the world or in its own space.
    virtual void getWorldBounds(Tesk::float3& centre, Tesk::float3& size) const = 0;
    virtual void getLocalBounds(Tesk::float3& centre, Tesk::float3& size) const = 0;
    virtual void create() = 0;
    virtual void destroyInstance() = 0;
    virtual bool ownsRenderNode(Tesk::cRenderNode* node) const = 0;
    // Moves what is instantiated to the node's position, rotation and scale.
    virtual void applyTransform() = 0;

    cNodeTemplate* getTemplate() const;
    uint32_t getTemplateId() const { return mTemplateId; }
    cLevel* getLevel() const { return mLevel; }
    const Tesk::float3& getPosition() const { return mPosition; }
    const Tesk::float4& getRotation() const { return mRotation; }
    float getScale() const { return mScale; }
    void setPosition(const Tesk::float3& position) { mPosition = position; }
    // The level hands over normalised rotations.
    void setRotation(const Tesk::float4& rotation) { mRotation = rotation; }
    void setScale(float scale) { mScale = scale; }

protected:
    Tesk::float3 mPosition;
    Tesk::float4 mRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float mScale = 1.0f;
    cLevel* mLevel;
    uint32_t mTemplateId;
};

// A node of a mesh template: a render model in the level world's render world while created.
class cNode_Mesh : public cNode
{
public:
    using cNode::cNode;
    ~cNode_Mesh() override;

    int32_t getType() const override { return kTypeMesh; }
    void getWorldBounds(Tesk::float3& centre, Tesk::float3& size) const override;
    void getLocalBounds(Tesk::float3& centre, Tesk::float3& size) const override;
    void create() override;
    void destroyInstance() override;
    bool ownsRenderNode(Tesk::cRenderNode* node) const override;
    void applyTransform() override;

    Tesk::cRenderNodeModel* getModel() const { return mModel.get(); }

private:
    std::unique_ptr<Tesk::cRenderNodeModel> mModel;
};

// A node of an actor template: an actor created by class name, configured from the template's
// properties and added to the level's world, which owns it; the node keeps a weak handle.
class cNode_Actor : public cNode
{
public:
    using cNode::cNode;
    ~cNode_Actor() override;

    int32_t getType() const override { return kTypeActor; }
    void getWorldBounds(Tesk::float3& centre, Tesk::float3& size) const override;
    void getLocalBounds(Tesk::float3& centre, Tesk::float3& size) const override;
    // A live actor is only reset. A class that is not registered or is no actor makes nothing.
    void create() override;
    void destroyInstance() override;
    bool ownsRenderNode(Tesk::cRenderNode* node) const override;
    void applyTransform() override;

    Tesk::cActor* getActor() const;

private:
    Tesk::cWeakPtr<Tesk::cActor> mActor;
};
