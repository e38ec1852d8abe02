// Car thumbnails: the car turned to a side view, the scene drawn from a fixed camera into a texture
// of twice the size with the farm hidden, read back, halved by a box filter and flipped upright.
#include "game/worlds/cGameWorldGarage.h"

#include "engine/core/cSingleton.h"
#include "engine/render/cRenderNode.h"
#include "engine/render/cRenderResources.h"
#include "engine/root/cGameEngine.h"
#include "game/actors/cActorAnimal.h"
#include "game/menus/IMenuApplication.h"

#include <cmath>
#include <vector>

namespace
{
constexpr float kTurnSeconds = 0.4f;
constexpr float kShotSeconds = 0.6f;
constexpr float kShotYaw = 270.0f;
// The render target's renderable flag word.
constexpr int kRenderTargetFlags = 544;
constexpr const char* kShotTexture = "thumbnail_shot";

Tesk::cEventQueue* mainQueue()
{
    Tesk::cGameEngine* engine = cSingleton<Tesk::cGameEngine>::mSingleton;
    return engine ? &engine->getMainQueue() : nullptr;
}
} // namespace

sCameraPose cGameWorldGarage::thumbnailPose()
{
    sCameraPose pose;
    pose.setOrbit(1.57f, 0.67f, 4.9f, 5.0f, 135.0f, 30.0f);
    pose.fov = 47.0f;
    return pose;
}

float cGameWorldGarage::thumbnailYaw(float startYaw, float elapsed)
{
    if (elapsed >= kTurnSeconds)
        return kShotYaw;
    // The shorter way to the side view: -90 and 270 are the same view.
    const float target = startYaw < 90.0f ? -90.0f : kShotYaw;
    return startYaw + (target - startYaw) * std::sqrt(elapsed / kTurnSeconds);
}

void cGameWorldGarage::reduceThumbnail(const uint8_t* source, int32_t width, int32_t height, uint8_t* out)
{
    const size_t sourceRow = size_t(width) * 8;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const uint8_t* s = source + size_t(2 * y) * sourceRow + size_t(2 * x) * 4;
            uint8_t* o = out + (size_t(y) * size_t(width) + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c)
                o[c] = uint8_t(std::floor(float(s[c] + s[4 + c] + s[sourceRow + c] + s[sourceRow + 4 + c]) * 0.25f));
        }
    // Rows into reading order, top first; every swapped pixel opaque (an odd height's middle row
    // keeps the alpha it was drawn with).
    for (int32_t y = 0; y < height / 2; ++y)
    {
        uint8_t* a = out + size_t(y) * size_t(width) * 4;
        uint8_t* b = out + size_t(height - 1 - y) * size_t(width) * 4;
        for (int32_t x = 0; x < width * 4; x += 4)
        {
            for (int c = 0; c < 4; ++c)
                std::swap(a[x + c], b[x + c]);
            a[x + 3] = b[x + 3] = 255;
        }
    }
}

void cGameWorldGarage::requestCarThumbnail(int32_t width, int32_t height, const tThumbnailDelegate& delegate)
{
    mCarYaw = std::fmod(mCarYaw, 360.0f);
    if (mCarYaw < 0.0f)
        mCarYaw += 360.0f;
    mCarYawVelocity = 0.0f;
    mBlender.startTransition(thumbnailPose(), kTurnSeconds);
    Tesk::cSmartPtr<sCreateThumbnailParams> params(new sCreateThumbnailParams());
    params->width = width;
    params->height = height;
    params->delegate = delegate;
    params->startYaw = mCarYaw;
    params->pose = thumbnailPose();
    params->world = this;
    Tesk::cEventQueue* queue = mainQueue();
    if (queue == nullptr)
        return;
    queue->addParamEvent(params->frameDelegate(), 0, params.get(), 0.0f);
    mThumbnailRequests.push_back(params);
}

void cGameWorldGarage::dropThumbnailRequests()
{
    // The queue outlives the world: each entry of this world's requests goes with it.
    if (Tesk::cEventQueue* queue = mainQueue())
        for (const Tesk::cSmartPtr<sCreateThumbnailParams>& request : mThumbnailRequests)
            queue->removeParamEvent(request->frameDelegate());
    mThumbnailRequests.clear();
}

void cGameWorldGarage::onThumbnailFrame(float dt, Tesk::cSmartPtrBase* param)
{
    Tesk::cSmartPtr<sCreateThumbnailParams> request(static_cast<sCreateThumbnailParams*>(param));
    if (request->elapsed < kShotSeconds)
    {
        // Time counts twice: the turn takes 0.2 s of frame time, the shot comes after 0.3 s.
        request->elapsed += dt;
        mCarYaw = thumbnailYaw(request->startYaw, request->elapsed);
        placeCar();
        request->elapsed += dt;
        return;
    }
    if (Tesk::cEventQueue* queue = mainQueue())
        queue->removeParamEvent(request->frameDelegate());
    for (size_t i = 0; i < mThumbnailRequests.size(); ++i)
        if (mThumbnailRequests[i].get() == request.get())
        {
            mThumbnailRequests.erase(mThumbnailRequests.begin() + std::ptrdiff_t(i));
            break;
        }
    std::vector<uint8_t> pixels = shootThumbnail(*request);
    const int32_t w = pixels.empty() ? 0 : request->width;
    const int32_t h = pixels.empty() ? 0 : request->height;
    if (!request->delegate.empty())
        request->delegate(w, h, pixels.empty() ? nullptr : pixels.data());
}

std::vector<uint8_t> cGameWorldGarage::shootThumbnail(const sCreateThumbnailParams& request)
{
    const int32_t w = request.width, h = request.height;
    if (w <= 0 || h <= 0)
        return {};
    // The texture and the camera go when this returns, on every path: a texture kept after a failed
    // read would hold the name the next shot needs.
    Tesk::cRenderResourceTexture texture(kShotTexture, 2 * w, 2 * h, kRenderTargetFlags);
    Tesk::cRenderResourcePipeline pipeline(mPipelineName.c_str(), 0);
    pipeline.loadFromFile();
    Tesk::cRenderNodeCamera camera(getRenderWorld(), pipeline.getHandle(), 0);
    camera.setViewport(0.0f, 0.0f, float(2 * w), float(2 * h));
    camera.setProjection(mBlender.getCurrent().fov, float(w) / float(h), 1.0f, 430.0f, 0.0f, 0.0f);
    camera.setOutputTexture(&texture);
    request.pose.applyToNode(camera);

    placeCar();
    std::vector<Tesk::cRenderNode*> hidden;
    for (const auto* objects : {&mStaticObjects, &mAnimatingObjects})
        for (const Tesk::cSmartPtr<sGObject>& object : *objects)
            if (object->node)
                hidden.push_back(object->node.get());
    for (const Tesk::cWeakPtr<cActorAnimal>& animal : mAnimals)
        if (animal && animal->getModelNode())
            hidden.push_back(animal->getModelNode());
    for (Tesk::cRenderNode* node : hidden)
        node->setFlags(15, true);
    camera.render();
    for (Tesk::cRenderNode* node : hidden)
        node->setFlags(0, true);

    std::vector<uint8_t> shot(size_t(2 * w) * size_t(2 * h) * 4);
    int width = 0, height = 0, components = 0;
    if (!readThumbnailTarget(texture, width, height, components, shot) || width != 2 * w || height != 2 * h)
        return {};
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    reduceThumbnail(shot.data(), w, h, pixels.data());
    return pixels;
}

bool cGameWorldGarage::readThumbnailTarget(Tesk::cRenderResourceTexture& texture, int& width, int& height,
                                           int& components, std::vector<uint8_t>& buffer)
{
    return texture.readRenderTarget(width, height, components, buffer.data(), int(buffer.size()));
}
