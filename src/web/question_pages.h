// The question hub's pages: the hub of the twenty questions, one page per
// question with its live diagnostic form, and the header, footer and style
// sheet both share. Every table text, partner field and visitor URL is
// HTML-escaped where it lands; values for the page scripts are string
// literals with markup escaped.
#pragma once

#include <string>
#include <string_view>

#include "web/carriers.h"
#include "web/partner_routes.h"
#include "web/questions.h"
#include "web/web_types.h"

namespace vantrel::web {

// The shared navigation bar; `active` is "home", "questions" or "tools".
std::string appleHeaderHTML(std::string_view active);

// "/q/<slug>", then "?url=<url>" and "&by=<partner>" (query-escaped) when
// there is a URL and the partner is not the default one.
std::string QuestionLink(std::string_view slug, std::string_view url, std::string_view partner_slug);

// The hub page; canonical "/q" on `base_url` (the public base URL).
std::string RenderQuestionHubHTMLWithCarrier(std::string_view url, const CarrierConfig& partner,
                                             std::string_view base_url);
// One question's page; canonical "/q/<slug>" on `base_url`.
std::string RenderSingleQuestionHTMLWithCarrier(const QuestionSpec& question, std::string_view url,
                                                const CarrierConfig& partner, std::string_view base_url);

// "/q": the hub with the `url` parameter pre-filled and the partner of `by`.
void ServeQuestionHub(const PartnersEnv& env, const WebRequest& r, WebResponse& w);
// "/q/<slug>": the question's page, the hub for an empty slug, 302 to "/q"
// for an unknown one.
void ServeQuestionPage(const PartnersEnv& env, const WebRequest& r, WebResponse& w);
// "/api/questions": the whole table as a JSON list.
void ServeQuestionsAPI(const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
