// The pages of the stand-alone grader besides its result: the landing page
// with its one URL field, and the page that says why a site could not be
// graded.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::exports {

// A self-contained page (one outside web-font style sheet) whose form sends
// GET "/grade" with the field `url`. The agency name is HTML-escaped.
std::string GenerateGraderLandingHTML(std::string_view agency_name);

// The same card with the message (HTML-escaped) and the form again, for a
// site the grader could not reach.
std::string GenerateGraderErrorHTML(std::string_view agency_name, std::string_view message);

}  // namespace vantrel::exports
