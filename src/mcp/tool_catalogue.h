// The sixteen tools the server announces, in their fixed order, each with
// its JSON Schema of arguments.
#pragma once

#include <vector>

#include "mcp/jsonrpc.h"

namespace vantrel::mcp {

// Built afresh on every call.
std::vector<ToolInfo> ToolCatalogue();

}  // namespace vantrel::mcp
