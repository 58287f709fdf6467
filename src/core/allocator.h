// Process-wide settings of the memory allocator.
#pragma once

namespace vantrel::core {

// Caps the allocator's heap arenas at four. By default every thread that
// meets contention gets an arena of its own (up to eight per core), and
// each crawl worker's arena keeps the peak of the pages it processed: ten
// workers held a third more memory than four shared arenas, for the same
// CPU time. Call at the start of main, before any thread starts.
void LimitAllocatorArenas();

}  // namespace vantrel::core
