/*
 * Turns each request to the chat completions endpoint into a ChatCall and lets the test's
 * responder choose the reply; a method other than POST gets 405 without reaching the responder.
 * Calls rebuilds the same records later from the server's request log.
 */
#include "support/chat_gateway.h"

#include <nlohmann/json.hpp>

namespace vantrel::testing {

namespace {

constexpr const char* kEndpoint = "/v1/chat/completions";

ChatCall ReadCall(const FixtureRequest& req) {
  ChatCall call;
  call.authorization = req.Header("Authorization");
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  // A body that is malformed or not an object leaves every field at its default except
  // authorization, with body_is_json false.
  if (body.is_discarded() || !body.is_object()) return call;
  call.body_is_json = true;
  call.model = body.value("model", "");
  call.temperature = body.value("temperature", 0.0);
  call.max_tokens = body.value("max_tokens", 0);
  if (auto m = body.find("messages"); m != body.end() && m->is_array()) {
    for (const auto& message : *m) {
      if (!message.is_object()) continue;
      const std::string role = message.value("role", "");
      const std::string content = message.value("content", "");
      // With several messages of the same role, the last one wins.
      if (role == "system") call.system_prompt = content;
      if (role == "user") call.user_prompt = content;
    }
  }
  return call;
}

}  // namespace

FixtureResponse ChatReply(const std::string& content) {
  nlohmann::json reply = {
      {"id", "chatcmpl-test"},
      {"object", "chat.completion"},
      {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", "stop"}}}}};
  return FixtureResponse::Text(reply.dump(), "application/json");
}

ChatGateway::ChatGateway(Responder responder) {
  // The responder is moved into the handler, which the server keeps for its lifetime.
  server_.Handle(kEndpoint, [responder = std::move(responder)](const FixtureRequest& req) {
    if (req.method != "POST") return FixtureResponse::Text("", "text/plain", 405);
    return responder(ReadCall(req));
  });
}

std::vector<ChatCall> ChatGateway::Calls() const {
  std::vector<ChatCall> calls;
  for (const auto& req : server_.Requests()) {
    // Filtering is by path only, so requests to this path by any method are included.
    if (req.path == kEndpoint) calls.push_back(ReadCall(req));
  }
  return calls;
}

}  // namespace vantrel::testing
