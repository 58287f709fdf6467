// The mcp run mode: the MCP server on standard input and output for an AI
// agent's host. Standard output carries protocol lines only.
#pragma once

#include <cstdio>

namespace vantrel::cli {

// Opens the store in the data directory and serves requests from `in_fd`
// to `out_fd` until the input ends; returns the exit status (1 when the
// store cannot be opened). Messages go to `err`.
int RunMCP(int in_fd, int out_fd, std::FILE* err);

}  // namespace vantrel::cli
