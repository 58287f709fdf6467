/*
 * Hands the arguments to entry::Main and exits with its result.
 */
#include "entry.h"

int main(int argc, char** argv) { return vantrel::entry::Main(argc, argv); }
