// The fixed table of the twenty diagnostic questions the service answers:
// one row per public question page, in the order the hub, the sitemap and
// the llms.txt texts list them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace vantrel::web {

struct QuestionSpec {
  std::string Slug;             // URL key under "/q/", lower case with hyphens
  std::string Category;         // one of the five categories, in hub order
  std::string ShortTitle;       // label of the question's card pill
  std::string Question;         // page heading and card title
  std::string MetaDescription;  // what the live check tests
  std::string DirectAnswer;     // the general answer, with numbers and bot names
  std::string WhyItMatters;     // the impact on search and AI visibility
  std::string HowToFix;         // concrete remediation steps
  std::string PrimaryPlaceholder;  // placeholder of the URL field
  std::string ContextLabel;     // label of the optional second input
  std::string ContextPlaceholder;  // an example value of the second input
  std::string ToolEngine;       // which diagnostic answers it
  std::vector<std::string> RelatedSlugs;  // four other questions, in display order
};

// The twenty rows in table order. Constant; safe to read from any thread.
const std::vector<QuestionSpec>& QuestionTable();

// The five categories in hub order.
const std::vector<std::string>& QuestionCategories();

// The row whose slug is the text trimmed of white space, lower-cased and
// stripped of leading and trailing "/"; nullopt when none is.
std::optional<QuestionSpec> GetQuestionBySlug(std::string_view text);

// The row as "/api/questions" lists it; "context_label" and
// "context_placeholder" are left out when empty.
core::Json ToJson(const QuestionSpec& question);

}  // namespace vantrel::web
