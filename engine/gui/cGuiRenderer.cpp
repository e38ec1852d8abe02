#include "engine/gui/cGuiRenderer.h"

#include <GLES2/gl2.h>

namespace Tesk
{

void cGuiMatrixStacks::reset()
{
    for (std::vector<sGuiTransform>& stack : mStacks)
        stack.assign(1, sGuiTransform());
}

std::vector<sGuiTransform>* cGuiMatrixStacks::get(int stack)
{
    return stack == kModelView || stack == kProjection ? &mStacks[stack] : nullptr;
}

void cGuiMatrixStacks::load(int stack, const sGuiTransform& transform)
{
    if (std::vector<sGuiTransform>* s = get(stack))
        s->back() = transform;
}

void cGuiMatrixStacks::multiply(int stack, const sGuiTransform& transform)
{
    if (std::vector<sGuiTransform>* s = get(stack))
        s->back().multiply(transform);
}

void cGuiMatrixStacks::push(int stack)
{
    if (std::vector<sGuiTransform>* s = get(stack))
        s->push_back(s->back());
}

void cGuiMatrixStacks::pop(int stack)
{
    std::vector<sGuiTransform>* s = get(stack);
    if (s && s->size() > 1)
        s->pop_back();
}

const sGuiTransform& cGuiMatrixStacks::top(int stack) const
{
    static const sGuiTransform identity;
    return stack == kModelView || stack == kProjection ? mStacks[stack].back() : identity;
}

size_t cGuiMatrixStacks::depth(int stack) const
{
    return stack == kModelView || stack == kProjection ? mStacks[stack].size() : 0;
}

void cGuiRendererGLES20::beginFrame(int x, int y, int width, int height, float guiWidth, float guiHeight)
{
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
    mStacks.reset();
    if (guiWidth > 0.0f && guiHeight > 0.0f)
        mStacks.load(cGuiMatrixStacks::kProjection, {2.0f / guiWidth, 0.0f, -1.0f, 0.0f, 2.0f / guiHeight, -1.0f});
    restoreState();
    // Nothing draws widgets yet: the frame starts black, and the 3D view draws over it later.
    clear(0.0f, 0.0f, 0.0f, 1.0f);
}

void cGuiRendererGLES20::restoreState()
{
    glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
}

void cGuiRendererGLES20::clear(float r, float g, float b, float a)
{
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace Tesk
