// The four texts in which the service describes itself to search engines
// and AI agents: robots.txt, the XML sitemap, the llms.txt index and the
// llms-full.txt digest. Every absolute link begins with the public base URL
// (no trailing "/"); the last three list every question of QuestionTable.
#pragma once

#include <string>
#include <string_view>

#include "web/web_types.h"

namespace vantrel::web {

std::string RenderSelfRobotsTxt(std::string_view base);
std::string RenderSelfSitemapXML(std::string_view base);
std::string RenderSelfLLMsTxt(std::string_view base);
std::string RenderSelfLLMsFullTxt(std::string_view base);

// The routes: any method, 200, the text with its content type, no cache header.
void ServeSelfRobotsTxt(std::string_view base, const WebRequest& r, WebResponse& w);
void ServeSelfSitemapXML(std::string_view base, const WebRequest& r, WebResponse& w);
void ServeSelfLLMsTxt(std::string_view base, const WebRequest& r, WebResponse& w);
void ServeSelfLLMsFullTxt(std::string_view base, const WebRequest& r, WebResponse& w);

}  // namespace vantrel::web
