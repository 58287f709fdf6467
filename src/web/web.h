// Web service: what other subsystems may use.
//
// - WebServerConfig, WebLimits, StartWebServer, BuildServerMux
//   (web_server.h): the serve-web service and its route table.
// - ServicePublicURL, CheckPublicURL, CheckContactEmail
//   (service_identity.h): the service's public base URL and contact address.
// - ServeRoutes (web_server.h): the same server over any route table.
// - StandaloneGraderConfig, StartGraderServer, BuildGraderMux
//   (standalone_grader.h): the serve-grader service.
// - ServeMux, CleanPath (serve_mux.h): the router.
// - WebRequest, WebResponse (web_types.h): one exchange as handlers see it.
#pragma once

#include "web/serve_mux.h"
#include "web/service_identity.h"
#include "web/standalone_grader.h"
#include "web/web_server.h"
#include "web/web_types.h"
