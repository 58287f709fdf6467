#include "cli/mcp_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <csignal>

#include "cli/data_dir.h"
#include "mcp/mcp.h"

namespace vantrel::cli {

int RunMCP(int in_fd, int out_fd, std::FILE* err) {
  auto opened = OpenStoreForMode(Mode::kMCP);
  if (!opened) {
    fmt::print(err, "Failed to initialize Vantrel database: {}\n", opened.error().Message());
    return 1;
  }
  // A host that closes our output must not end the process mid-request;
  // failed writes are ignored instead.
  std::signal(SIGPIPE, SIG_IGN);
  // Answers go to a private copy of the output; anything else that writes
  // to standard output later (a library, a child process) lands on the
  // error stream instead of breaking the protocol.
  int protocol_fd = out_fd;
  if (out_fd == STDOUT_FILENO) {
    if (int copy = ::dup(out_fd); copy >= 0) {
      protocol_fd = copy;
      ::dup2(::fileno(err), STDOUT_FILENO);
    }
  }
  auto server = mcp::NewMCPServer(opened->store.get(), mcp::FdReader(in_fd), mcp::FdWriter(protocol_fd));
  auto status = server->Run(core::Context::Background());
  if (!status && !core::IsEndOfInput(status.error())) {
    fmt::print(err, "MCP server exited: {}\n", status.error().Message());
  }
  server.reset();
  CloseOpenedStore(*opened);
  if (protocol_fd != out_fd) ::close(protocol_fd);
  return 0;
}

}  // namespace vantrel::cli
