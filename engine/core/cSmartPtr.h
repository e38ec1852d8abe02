#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Tesk
{

// Control block shared by an object and the weak handles bound to it. Created by the first weak
// handle; holds one count for the living object plus one per weak handle, and outlives the object
// until the last weak handle lets go. Atomic because worker tasks may drop handles.
struct sWeakCounter
{
    std::atomic<int32_t> count{1};
    std::atomic<bool> alive{true};
};

// Base of every object that can be weakly referenced. Objects that are never weakly referenced
// never allocate a control block.
class cWeakPtrBase
{
public:
    cWeakPtrBase() = default;
    virtual ~cWeakPtrBase() { killWeakCounter(); }
    cWeakPtrBase(const cWeakPtrBase&) : cWeakPtrBase() {}
    cWeakPtrBase& operator=(const cWeakPtrBase&) { return *this; }

    // The object's block, created on first use; the caller gets no count of its own.
    sWeakCounter* acquireWeakCounter();
    sWeakCounter* peekWeakCounter() const { return mWeakCounter.load(std::memory_order_acquire); }

    // Drops one hold of a block, freeing it at zero.
    static void releaseWeakCounter(sWeakCounter* block)
    {
        if (block && block->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete block;
    }

protected:
    // Marks the block dead and drops the object's own hold; weak handles read empty afterwards.
    void killWeakCounter();

private:
    std::atomic<sWeakCounter*> mWeakCounter{nullptr};
};

// Intrusive reference-counted base. A new object has count 0 and is owned by nobody until the
// first cSmartPtr takes it; at zero the weak block is marked dead and destroy() runs.
class cSmartPtrBase : public cWeakPtrBase
{
public:
    cSmartPtrBase() = default;
    ~cSmartPtrBase() override;
    cSmartPtrBase(const cSmartPtrBase&) : cSmartPtrBase() {}
    cSmartPtrBase& operator=(const cSmartPtrBase&) { return *this; }

    void addRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void release();
    int32_t getRefCount() const { return mRefCount.load(std::memory_order_relaxed); }

    // Runs when the count falls to zero; the default deletes the object. Overrides may defer.
    virtual void destroy() { delete this; }

private:
    std::atomic<int32_t> mRefCount{0};
};

namespace detail
{
void reportNullSmartPtr();
}

// Owning handle. Using an empty handle logs "shared_ptr: NULL pointer exception" and yields null.
template <class T> class cSmartPtr
{
public:
    cSmartPtr() = default;
    cSmartPtr(std::nullptr_t) {}
    cSmartPtr(T* p) : mPtr(p)
    {
        if (mPtr)
            mPtr->addRef();
    }
    cSmartPtr(const cSmartPtr& o) : cSmartPtr(o.mPtr) {}
    template <class U> cSmartPtr(const cSmartPtr<U>& o) : cSmartPtr(o.get()) {}
    cSmartPtr(cSmartPtr&& o) noexcept : mPtr(std::exchange(o.mPtr, nullptr)) {}
    ~cSmartPtr() { reset(); }

    cSmartPtr& operator=(T* p)
    {
        if (p)
            p->addRef(); // first, so self-assignment is safe
        T* old = std::exchange(mPtr, p);
        if (old)
            old->release();
        return *this;
    }
    cSmartPtr& operator=(const cSmartPtr& o) { return *this = o.mPtr; }
    cSmartPtr& operator=(cSmartPtr&& o) noexcept
    {
        if (this != &o)
        {
            T* old = std::exchange(mPtr, std::exchange(o.mPtr, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }

    void reset()
    {
        if (T* old = std::exchange(mPtr, nullptr))
            old->release();
    }

    T* operator->() const
    {
        if (!mPtr)
            detail::reportNullSmartPtr();
        return mPtr;
    }
    T& operator*() const
    {
        if (!mPtr)
            detail::reportNullSmartPtr();
        return *mPtr;
    }
    T* get() const { return mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    bool operator==(const cSmartPtr& o) const { return mPtr == o.mPtr; }
    bool operator==(const T* p) const { return mPtr == p; }

private:
    T* mPtr = nullptr;
};

// The program-lifetime owner: a reference-counted object that is never released and lives until
// static destruction. It stands as the weak owner of listeners and queued calls that belong to no
// object (plain functions, singletons).
cSmartPtrBase* getStaticOwner();

// Weak handle: reads as its target while the target lives, as null afterwards.
template <class T> class cWeakPtr
{
public:
    cWeakPtr() = default;
    cWeakPtr(T* target) { bind(target); }
    cWeakPtr(const cWeakPtr& o) : mTarget(o.mTarget), mBlock(o.mBlock)
    {
        if (mBlock)
            mBlock->count.fetch_add(1, std::memory_order_relaxed);
    }
    cWeakPtr(cWeakPtr&& o) noexcept
        : mTarget(std::exchange(o.mTarget, nullptr)), mBlock(std::exchange(o.mBlock, nullptr))
    {}
    ~cWeakPtr() { cWeakPtrBase::releaseWeakCounter(mBlock); }

    cWeakPtr& operator=(T* target)
    {
        sWeakCounter* old = std::exchange(mBlock, nullptr);
        cWeakPtrBase::releaseWeakCounter(old);
        bind(target);
        return *this;
    }
    cWeakPtr& operator=(const cWeakPtr& o)
    {
        if (o.mBlock)
            o.mBlock->count.fetch_add(1, std::memory_order_relaxed); // first, so self-assignment is safe
        cWeakPtrBase::releaseWeakCounter(mBlock);
        mTarget = o.mTarget;
        mBlock = o.mBlock;
        return *this;
    }
    cWeakPtr& operator=(cWeakPtr&& o) noexcept
    {
        if (this != &o)
        {
            cWeakPtrBase::releaseWeakCounter(mBlock);
            mTarget = std::exchange(o.mTarget, nullptr);
            mBlock = std::exchange(o.mBlock, nullptr);
        }
        return *this;
    }

    bool isValid() const { return mBlock && mBlock->alive.load(std::memory_order_acquire); }
    T* get() const { return isValid() ? mTarget : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return isValid(); }
    // The pointer given at binding, whether or not the target still lives (for identity tests).
    T* getRawTarget() const { return mTarget; }
    sWeakCounter* getCounter() const { return mBlock; }

    void reset() { *this = static_cast<T*>(nullptr); }

private:
    void bind(T* target)
    {
        mTarget = target;
        mBlock = nullptr;
        if (target)
        {
            sWeakCounter* block = static_cast<cWeakPtrBase*>(target)->acquireWeakCounter();
            block->count.fetch_add(1, std::memory_order_relaxed);
            mBlock = block;
        }
    }

    T* mTarget = nullptr;
    sWeakCounter* mBlock = nullptr;
};

} // namespace Tesk
