#pragma once

#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/Horde3D.h"
#include "engine/horde3d/Modules.h"
#include "engine/horde3d/resources/ResourceRegistry.h"
#include "engine/horde3d/device/TextureFormat.h"
#include "engine/horde3d/tests/TestHelpers.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace horde3d_test
{

// Base of the resource tests: the engine is started on the shared offscreen context (so the
// resource types are registered), the message queue is empty, and resources declared through
// declare() are dropped and purged when the test ends.
class ResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        static const bool started = h3dInit();
        ASSERT_TRUE(started);
        // Other tests of this program drive GL with devices of their own.
        Horde3D::Modules::device().resetStates();
        popMessages();
    }
    void TearDown() override
    {
        for (H3DRes res : mDeclared)
            h3dRemoveResource(res);
        h3dPurgeUnusedResources(0);
        popMessages();
    }

    H3DRes declare(int type, const std::string& name, int flags = 0)
    {
        H3DRes res = h3dDeclareResource(type, name.c_str(), flags);
        mDeclared.push_back(res);
        return res;
    }
    template <typename T> T* get(H3DRes res)
    {
        return static_cast<T*>(Horde3D::Modules::resources().resolveResHandle(res));
    }
    bool load(H3DRes res, const std::string& text) { return h3dLoadResource(res, text.data(), int(text.size())); }
    bool load(H3DRes res, const std::vector<uint8_t>& bytes)
    {
        return h3dLoadResource(res, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
    }

    std::vector<H3DRes> mDeclared;
};

using Rgba = std::array<int, 4>;

// A small RGBA8 render target of the engine's device, read back for pixel checks.
class Canvas
{
public:
    explicit Canvas(int size = 16) : mSize(size)
    {
        Horde3D::GpuDevice& device = Horde3D::Modules::device();
        mRb = device.createRenderBuffer(uint32_t(size), uint32_t(size), Horde3D::TextureFormat::RGBA8, false, 1, 0);
        device.setRenderBuffer(mRb);
        device.setViewport(0, 0, size, size);
        const float black[4] = {0, 0, 0, 1};
        device.clear(Horde3D::ClearFlags::Color0, black);
    }
    ~Canvas()
    {
        Horde3D::GpuDevice& device = Horde3D::Modules::device();
        device.setRenderBuffer(0);
        device.destroyRenderBuffer(mRb);
    }
    bool ok() const { return mRb != 0; }
    // Reads the target (bottom-up rows) after drawing.
    void read()
    {
        mPixels.assign(size_t(mSize) * size_t(mSize) * 4, 0);
        int w = 0, h = 0;
        Horde3D::Modules::device().getRenderBufferData(mRb, 0, &w, &h, nullptr, mPixels.data(), int(mPixels.size()));
    }
    Rgba at(int x, int y) const
    {
        const uint8_t* p = &mPixels[(size_t(y) * size_t(mSize) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Whether the read pixel matches within tolerance per channel; the failure names both colours.
    ::testing::AssertionResult near(int x, int y, testing_support::Rgba expected, int tolerance = 2) const
    {
        return testing_support::pixelNear(mPixels, mSize, x, y, expected, tolerance);
    }
    int size() const { return mSize; }

private:
    int mSize;
    uint32_t mRb = 0;
    std::vector<uint8_t> mPixels;
};

// A vertex layout of one attribute, "vertPos" (three floats in slot 0), registered once.
inline uint32_t positionLayout()
{
    static const uint32_t layout = [] {
        Horde3D::VertexLayoutAttrib attrib;
        attrib.semanticName = "vertPos";
        attrib.size = 3;
        return Horde3D::Modules::device().registerVertexLayout(1, &attrib);
    }();
    return layout;
}

} // namespace horde3d_test
