// Process-wide settings of the memory allocator.
#pragma once

namespace vantrel::core {

// Tunes the allocator for a long crawl followed by a large analysis pass:
// - Heap arenas are capped at four. By default every thread that meets
//   contention gets an arena of its own (up to eight per core), and each
//   crawl worker's arena keeps the peak of the pages it processed: ten
//   workers held a third more memory than four shared arenas, for the same
//   CPU time.
// - Blocks of 256 KiB and more are mapped on their own, and free memory at
//   the top of an arena goes back to the system beyond 4 MiB. By default
//   both limits rise with every large block freed (up to 32 and 64 MiB), so
//   a crawl that once grew a big buffer kept tens of megabytes per arena
//   that it no longer used, and the analysis pass then built its tables on
//   top of them.
// Call at the start of main, before any thread starts.
void TuneAllocator();

// Gives the free pages of every heap arena back to the system. Large
// blocks are mapped on their own, so the pages a big cache or table freed
// inside an arena are not reused for the next large table; call this after
// such a release, before the next large allocation.
void ReleaseFreeMemory();

}  // namespace vantrel::core
