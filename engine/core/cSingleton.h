#pragma once

// Instance pointer of an engine service or game singleton. The service's constructor sets
// mSingleton to itself and its destructor clears it; callers test for null before use.
template <class T> class cSingleton
{
public:
    static inline T* mSingleton = nullptr;
};
