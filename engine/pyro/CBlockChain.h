#pragma once

namespace Engine
{

// A singly linked chain of raw blocks, each nMax elements of cbElement bytes after one link
// pointer; the particle pool cuts them into free-list nodes. The blocks are not constructed.
struct CBlockChain
{
    CBlockChain* pNext;

    void* data() { return this + 1; }
    // Allocates a block and links it in front of head; returns it.
    static CBlockChain* Create(CBlockChain*& pHead, int nMax, int cbElement);
    // Frees every block of the chain.
    void FreeChain();
};

} // namespace Engine
