#include "engine/pyro/CBlockChain.h"

#include <cassert>
#include <cstdlib>
#include <new>

namespace Engine
{

CBlockChain* CBlockChain::Create(CBlockChain*& pHead, int nMax, int cbElement)
{
    assert(nMax > 0 && cbElement > 0);
    // Blocks start with the link pointer, so the elements that follow keep its alignment.
    auto* block = static_cast<CBlockChain*>(std::malloc(sizeof(CBlockChain) + size_t(nMax) * size_t(cbElement)));
    if (!block)
        throw std::bad_alloc();
    block->pNext = pHead;
    pHead = block;
    return block;
}

void CBlockChain::FreeChain()
{
    CBlockChain* block = this;
    while (block)
    {
        CBlockChain* next = block->pNext;
        std::free(block);
        block = next;
    }
}

} // namespace Engine
