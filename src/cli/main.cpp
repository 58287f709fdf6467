/*
 * Tunes the allocator first, then runs the command line's Main.
 */
#include "cli/cli.h"
#include "core/allocator.h"

int main(int argc, char** argv) {
  vantrel::core::TuneAllocator();
  return vantrel::cli::Main(argc, argv);
}
