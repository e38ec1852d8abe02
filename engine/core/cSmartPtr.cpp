#include "engine/core/cSmartPtr.h"
#include "engine/core/cLogger.h"

namespace Tesk
{

sWeakCounter* cWeakPtrBase::acquireWeakCounter()
{
    sWeakCounter* block = mWeakCounter.load(std::memory_order_acquire);
    if (block)
        return block;
    auto* fresh = new sWeakCounter();
    if (mWeakCounter.compare_exchange_strong(block, fresh, std::memory_order_acq_rel))
        return fresh;
    delete fresh; // another thread created it first
    return block;
}

void cWeakPtrBase::killWeakCounter()
{
    sWeakCounter* block = mWeakCounter.exchange(nullptr, std::memory_order_acq_rel);
    if (!block)
        return;
    block->alive.store(false, std::memory_order_release);
    releaseWeakCounter(block);
}

cSmartPtrBase::~cSmartPtrBase()
{
    int32_t count = mRefCount.load(std::memory_order_relaxed);
    if (count != 0)
        logMessage(kLogError, "Deleting refcounted object with refcount==%d", count);
}

void cSmartPtrBase::release()
{
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Weak handles must read the object as gone while its destructor runs.
        killWeakCounter();
        destroy();
    }
}

cSmartPtrBase* getStaticOwner()
{
    // Built on first use, so owners needed during static construction of other files exist.
    static cSmartPtrBase owner;
    return &owner;
}

namespace detail
{
void reportNullSmartPtr()
{
    logMessage(kLogError, "shared_ptr: NULL pointer exception");
}
} // namespace detail

} // namespace Tesk
