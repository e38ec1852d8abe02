#pragma once

#include "engine/core/cFileManager.h"
#include "engine/core/cSingleton.h"
#include "engine/core/cTaskManager.h"
#include "engine/gui/cGuiManager.h"
#include "engine/gui/cGuiRendererGLES20.h"
#include "engine/gui/cGuiResourceLoader_cFile.h"
#include "engine/gui/cWidget.h"
#include "testing/GlContext.h"
#include "testing/TempDir.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support
{

// The GUI drawn for real, headless: the OpenGL ES 2 renderer on the process's offscreen context
// (GlContext.h), drawing into a framebuffer of the canvas's own size (RGBA8 with a 16-bit depth
// buffer, so the 3D renderer can draw into it too); a GUI manager of that size with the file
// loader over a data folder, from which the engine's materials are read ("default.gmt" becomes the
// default material); a plain widget as root. Pixels are read bottom-up, (0, 0) at the bottom-left
// like GUI units. One canvas at a time: the GUI manager is a service, and so is the file manager
// the canvas makes when none exists. Link what GlContext.h names and tesk_gui.
class GuiCanvas
{
public:
    GuiCanvas(int width, int height, const std::string& dataFolder) : mWidth(width), mHeight(height)
    {
        const GlContext& context = GlContext::get();
        if (!context.ok())
        {
            mError = context.error();
            return;
        }
        Tesk::cTaskManager::registerMainThread();
        if (!cSingleton<Tesk::cFileManager>::mSingleton)
            mFiles = std::make_unique<Tesk::cFileManager>(dataFolder, 0u, mUser.path());

        glGenFramebuffers(1, &mFramebuffer);
        glGenTextures(1, &mColor);
        glBindTexture(GL_TEXTURE_2D, mColor);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenRenderbuffers(1, &mDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, mDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        bind();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mColor, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            mError = "the canvas framebuffer is incomplete";
            return;
        }

        mGui = std::make_unique<Tesk::cGuiManager>();
        mGui->setResourceFolder(Tesk::eGuiResourceType::Material, "engine/gui-gles20/");
        mRenderer = new Tesk::cGuiRendererGLES20();
        mGui->setRenderer(mRenderer);
        mGui->setResourceLoader(new Tesk::cGuiResourceLoader_cFile(false));
        mGui->setScreenSize({float(width), float(height)}, nullptr, 160);
        mGui->setRootWidget(new Tesk::cWidget());
        Tesk::cWidget::setDefaultMaterialFilename("default.gmt");
        if (!Tesk::cWidget::getDefaultMaterial() || !Tesk::cWidget::getDefaultMaterial()->isLoaded())
            mError = "default.gmt did not load from " + dataFolder;
    }

    ~GuiCanvas()
    {
        mGui.reset();
        mFiles.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &mFramebuffer);
        glDeleteTextures(1, &mColor);
        glDeleteRenderbuffers(1, &mDepth);
    }

    GuiCanvas(const GuiCanvas&) = delete;
    GuiCanvas& operator=(const GuiCanvas&) = delete;

    bool ok() const { return mError.empty(); }
    const std::string& error() const { return mError; }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    Tesk::cGuiManager& gui() const { return *mGui; }
    Tesk::cWidget* root() const { return mGui->getRootWidget(); }
    Tesk::cGuiRendererGLES20& renderer() const { return *mRenderer; }

    // Makes the canvas's framebuffer the one drawn into.
    void bind() const { glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer); }

    // Clears the canvas to the background (colour and depth), renders one GUI frame and reads the
    // pixels back.
    void render(Rgba background = {0, 0, 0, 255})
    {
        bind();
        glViewport(0, 0, mWidth, mHeight);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(float(background.r) / 255.0f, float(background.g) / 255.0f, float(background.b) / 255.0f,
                     float(background.a) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mGui->render();
        readBack();
    }

    // The framebuffer as it is now.
    void readBack()
    {
        bind();
        mPixels.assign(size_t(mWidth) * size_t(mHeight) * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, mWidth, mHeight, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
    }

    // Bottom-up RGBA8, as read by the last render or readBack.
    const std::vector<uint8_t>& pixels() const { return mPixels; }
    Rgba pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || mPixels.empty())
            return {-1, -1, -1, -1};
        const uint8_t* p = &mPixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    ::testing::AssertionResult pixelIs(int x, int y, Rgba expected, int tolerance = 2) const
    {
        return pixelNear(mPixels, mWidth, x, y, expected, tolerance);
    }

    // The last frame as "<suite>.<test>.png" (or "<suite>.<test>.<suffix>.png") in the working
    // directory, the test program's build folder. Opaque, as a screen shows it: the GUI's blending
    // also writes alpha, and half-transparent dimmers would look washed out in an image viewer.
    bool screenshot(const std::string& suffix = "") const
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        if (!suffix.empty())
            name += "." + suffix;
        std::vector<uint8_t> opaque = mPixels;
        for (size_t i = 3; i < opaque.size(); i += 4)
            opaque[i] = 255;
        return writePng(name + ".png", mWidth, mHeight, opaque);
    }

    // An image of RGBA8 pixels (rows top down), registered in the GUI manager under the name so
    // widgets find it by name.
    Tesk::cImage* makeImage(const char* name, int width, int height, const std::vector<uint8_t>& rgba)
    {
        auto* image = dynamic_cast<Tesk::cImage*>(mGui->createResource(Tesk::eGuiResourceType::Image, name));
        if (image)
            image->createFromPixels(rgba.data(), rgba.size(), width, height, Tesk::cImage::kFormatRGBA8);
        return image;
    }

private:
    int mWidth;
    int mHeight;
    std::string mError;
    TempDir mUser;
    std::unique_ptr<Tesk::cFileManager> mFiles;
    std::unique_ptr<Tesk::cGuiManager> mGui;
    Tesk::cGuiRendererGLES20* mRenderer = nullptr;
    GLuint mFramebuffer = 0;
    GLuint mColor = 0;
    GLuint mDepth = 0;
    std::vector<uint8_t> mPixels;
};

} // namespace testing_support
