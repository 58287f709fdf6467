// The fixed table of the twenty diagnostic questions the service answers:
// one row per public question page, in the order the hub, the sitemap and
// the llms.txt texts list them.
#pragma once

#include <string>
#include <vector>

namespace vantrel::web {

struct QuestionSpec {
  std::string Slug;             // URL key under "/q/", lower case with hyphens
  std::string Category;         // one of the five categories, in hub order
  std::string ShortTitle;       // label of the question's card pill
  std::string Question;         // page heading and card title
  std::string MetaDescription;  // what the live check tests
  std::string DirectAnswer;     // the general answer, with numbers and bot names
  std::string ToolEngine;       // which diagnostic answers it
  std::string ContextLabel;     // label of the optional second input
  std::vector<std::string> RelatedSlugs;  // four other questions, in display order
};

// The twenty rows in table order. Constant; safe to read from any thread.
const std::vector<QuestionSpec>& QuestionTable();

}  // namespace vantrel::web
