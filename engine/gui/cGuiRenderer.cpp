/*
 * Two transform stacks for drawing: callers save the top with push, change it with multiply and
 * get it back with pop.
 */
#include "engine/gui/cGuiRenderer.h"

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
    // The new entry starts as a copy of the top, so drawing goes on under the same transform until
    // the entry is changed.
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
    // Returned by reference, so the fallback has to outlive the call.
    static const sGuiTransform identity;
    return stack == kModelView || stack == kProjection ? mStacks[stack].back() : identity;
}

size_t cGuiMatrixStacks::depth(int stack) const
{
    return stack == kModelView || stack == kProjection ? mStacks[stack].size() : 0;
}

} // namespace Tesk
