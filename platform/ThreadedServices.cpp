#include "platform/ThreadedServices.h"

#include "platform/BlockCompressor.h"
#include "platform/BlockPool.h"
#include "platform/JobsAhead.h"
#include "terminal/ScrollBackBuffer.h"

namespace korvane {

static_assert(TScrollBackBuffer::BlockBytes == TBlockPool::SlotBytes);

TBlockServices ThreadedBlockServices() {
    TBlockServices services;
    // The pool lives as long as the process: nothing to own.
    services.Memory = std::shared_ptr<IBlockMemory>(std::shared_ptr<void>(), &TBlockPool::Shared());
    services.NewPacker = [] {
        return std::make_unique<TCompressorClient>(TBlockCompressor::Shared());
    };
    services.RunAhead = RunOnThreadAhead;
    return services;
}

} // namespace korvane
