// The live answer of a question page: "/api/q/answer" runs the question's
// diagnostic engine on the visitor's domain. Every fetch passes the
// public-address guard of `fetch` (after DNS, each connection and hop), the
// route is rate-limited per client, the answers that crawl hold a turn of
// the grader's crawl gate, and the request's context reaches every fetch and crawl, so a
// visitor who leaves stops the work (a crawl keeps what it stored).
#pragma once

#include <cstddef>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "db/store.h"
#include "service/visitor_fetch.h"
#include "web/client_limits.h"
#include "web/question_engines.h"
#include "web/web_types.h"

namespace vantrel::web {

struct QuestionAnswerEnv {
  db::Store* store = nullptr;
  service::VisitorFetch fetch;         // the guard and the service's user agent
  ClientRateLimiter* limit = nullptr;  // answers per client
};

// Longest second input accepted, in bytes.
inline constexpr size_t kMaxQuestionContextBytes = 500;

// Runs the question's engine for the URL text. Errors: "question not
// found: <slug>", "please enter a valid domain or URL", "URL too long",
// "context too long (at most 500 bytes)", and the engines' own (see the
// route). The crawl engines store their crawl under an unguessable ID.
core::Result<QuestionAnswerResponse> ExecuteQuestionAnswer(const core::Context& ctx, const QuestionAnswerEnv& env,
                                                           std::string_view slug, std::string_view url,
                                                           std::string_view extra);

// Before the route waits for a turn: 405 "Method not allowed" to anything
// but POST, 400 "Invalid JSON payload", 429 with Retry-After when the
// client's budget is spent. False when it answered.
bool AdmitQuestionAnswer(const QuestionAnswerEnv& env, const WebRequest& r, WebResponse& w);

// Whether the request's question is answered by a crawl (the grounding
// pack and the site crawl): those take a turn of the grader's crawl gate.
bool QuestionAnswerCrawls(const WebRequest& r);

// "/api/q/answer": the answer as JSON, or 400 with the error's text.
void ServeQuestionAnswer(const QuestionAnswerEnv& env, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
