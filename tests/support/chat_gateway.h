// A chat-completions gateway for tests, on a FixtureServer at 127.0.0.1:
// POST <BaseURL()>/chat/completions answers in the gateway's reply form with
// the text a test chooses for each question, or with whatever broken or
// slow response a case needs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/fixture_server.h"

namespace vantrel::testing {

// One request as the gateway read it.
struct ChatCall {
  std::string authorization;  // the Authorization header, "" when absent
  std::string model;
  std::string system_prompt;
  std::string user_prompt;
  double temperature = 0;
  int max_tokens = 0;
  bool body_is_json = false;
};

// A 200 reply whose first choice's message holds content.
FixtureResponse ChatReply(const std::string& content);

class ChatGateway {
 public:
  // Maps a question (the user message) to the response sent back.
  using Responder = std::function<FixtureResponse(const ChatCall&)>;

  explicit ChatGateway(Responder responder);

  std::string BaseURL() const { return server_.URL("/v1"); }
  FixtureServer& Server() { return server_; }
  // Every call to /v1/chat/completions so far, in arrival order.
  std::vector<ChatCall> Calls() const;

 private:
  FixtureServer server_;
};

}  // namespace vantrel::testing
