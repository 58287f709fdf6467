// The partner pages served as fixed texts: the provisioning page where an
// agency sets up its co-branding, and the script that embeds the grader in
// an agency's own site.
#pragma once

#include <string>

#include "web/carriers.h"

namespace vantrel::web {

// "/carriers": one self-contained page; its presets carry the built-in
// partners' data (as JSON with markup escaped). Saving shows the edit key
// of a new partner once.
std::string ProvisioningPageHTML(const PartnerSettings& settings);

// "/widget.js": inserts, before its own script element, a frame of the
// service's embedded grader for the partner named by the script source's
// "by" parameter (query-escaped).
const std::string& WidgetScript();

}  // namespace vantrel::web
