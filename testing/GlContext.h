#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support
{

// One offscreen OpenGL ES context per test process: EGL on Mesa's surfaceless platform with a
// small pbuffer as the default framebuffer (RGBA8 with a 16-bit depth buffer, like the game's
// view), rendered by llvmpipe so pixels are the same on every machine. The first get() creates it
// and makes it current on the calling thread; it lives until the process ends. Link PkgConfig::EGL,
// PkgConfig::GLES2, PkgConfig::STB and, for sanitizer builds, pexaro_sanitizer_gl_support.
class GlContext
{
public:
    static const int kWidth = 64;
    static const int kHeight = 64;

    static GlContext& get()
    {
        static GlContext* context = new GlContext();
        return *context;
    }

    bool ok() const { return mError.empty(); }
    const std::string& error() const { return mError; }

private:
    GlContext()
    {
        // Software rendering on purpose: tests compare exact colours.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);

        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
        {
            mError = "eglGetPlatformDisplayEXT is missing";
            return;
        }
        mDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (mDisplay == EGL_NO_DISPLAY || !eglInitialize(mDisplay, nullptr, nullptr))
        {
            mError = "no surfaceless EGL display";
            return;
        }
        eglBindAPI(EGL_OPENGL_ES_API);

        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_ES2_BIT,
                                        EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        16,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (!eglChooseConfig(mDisplay, configAttribs, &config, 1, &count) || count < 1)
        {
            mError = "no RGBA8 pbuffer config";
            return;
        }
        const EGLint surfaceAttribs[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
        mSurface = eglCreatePbufferSurface(mDisplay, config, surfaceAttribs);
        const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttribs);
        if (mSurface == EGL_NO_SURFACE || mContext == EGL_NO_CONTEXT ||
            !eglMakeCurrent(mDisplay, mSurface, mSurface, mContext))
            mError = "cannot create or bind the OpenGL ES context";
    }

    EGLDisplay mDisplay = EGL_NO_DISPLAY;
    EGLSurface mSurface = EGL_NO_SURFACE;
    EGLContext mContext = EGL_NO_CONTEXT;
    std::string mError;
};

struct Rgba
{
    int r, g, b, a;
};

// Whether pixel (x, y) of a bottom-up RGBA8 image (as glReadPixels delivers it) matches the
// expected colour within tolerance per channel.
inline ::testing::AssertionResult pixelNear(const std::vector<uint8_t>& pixels, int width, int x, int y, Rgba expected,
                                            int tolerance = 2)
{
    size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
    if (at + 4 > pixels.size())
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the image";
    Rgba got{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance && std::abs(got.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << got.r << ", " << got.g << ", "
                                         << got.b << ", " << got.a << "), expected (" << expected.r << ", "
                                         << expected.g << ", " << expected.b << ", " << expected.a << ")";
}

// Writes a bottom-up RGBA8 image as a PNG into the working directory (the test's build folder),
// top row first, for a person to look at.
inline bool writePng(const std::string& fileName, int width, int height, const std::vector<uint8_t>& pixels)
{
    if (pixels.size() < size_t(width) * size_t(height) * 4)
        return false;
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(fileName.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

} // namespace testing_support
