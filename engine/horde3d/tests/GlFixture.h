#pragma once

#include "engine/horde3d/device/GpuDevice.h"
#include "engine/horde3d/tests/TestHelpers.h"
#include "testing/GlContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace horde3d_test
{

// Base of the renderer's GL tests: the shared offscreen GLES context is current, the message
// queue is empty, and device() is a render device of the test's own, initialised on that context
// (its GPU objects go when the test ends).
class GlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const testing_support::GlContext& context = testing_support::GlContext::get();
        ASSERT_TRUE(context.ok()) << context.error();
        popMessages();
        mDevice = std::make_unique<Horde3D::GpuDevice>();
        ASSERT_TRUE(mDevice->init());
        popMessages();
    }
    void TearDown() override
    {
        mDevice.reset();
        popMessages();
    }

    Horde3D::GpuDevice& device() { return *mDevice; }

    // Colour buffer 0 of a render buffer, bottom-up RGBA8; empty when the read fails.
    std::vector<uint8_t> readColor(uint32_t renderBuffer, int* width = nullptr, int* height = nullptr)
    {
        int w = 0, h = 0;
        device().getRenderBufferSize(renderBuffer, &w, &h);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        if (!device().getRenderBufferData(renderBuffer, 0, &w, &h, nullptr, pixels.data(), int(pixels.size())))
            pixels.clear();
        if (width)
            *width = w;
        if (height)
            *height = h;
        return pixels;
    }

    // Saves the pixels as "<suite>.<test>.png" in the test's build folder, for a person to check.
    void savePng(const std::vector<uint8_t>& pixels, int width, int height)
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name() + ".png";
        for (char& c : name)
            c = c == '/' ? '_' : c;
        EXPECT_TRUE(testing_support::writePng(name, width, height, pixels));
    }

private:
    std::unique_ptr<Horde3D::GpuDevice> mDevice;
};

} // namespace horde3d_test
