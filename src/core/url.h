// URLs as real pages write them: a lenient parser in the manner of a
// browser's address handling, reference resolution (RFC 3986 section 5, with
// dot-segment removal) and serialisation in one standard escaped form.
//
// Leniency: surrounding white space and control characters are trimmed, tabs
// and line breaks inside are dropped; spaces, non-ASCII bytes, stray '%' and
// other characters that may not appear raw are percent-encoded; in http,
// https, ws, wss and ftp URLs (and in relative references) backslashes before
// the query count as slashes and any number of slashes may precede the host.
// Escapes are normalised: hex digits upper-case, escaped letters, digits and
// "-._~" decoded. Hosts are lower-cased; internationalised host names become
// their "xn--" form, IPv6 literals their compressed form, numeric IPv4 forms
// dotted decimal. Only hosts and ports that cannot be made valid fail.
//
// Typical use:
//   auto base = core::ParseURL("https://example.com/docs/");
//   auto link = core::ResolveURL(*base, "../img/a b.png");
//   link->String();  // "https://example.com/img/a%20b.png"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vantrel::core {

// A parsed absolute URL or relative reference. Every text field holds the
// escaped (serialised) form of its component.
struct URL {
  std::string scheme;    // lower-case, without ':'; empty for a relative reference
  std::string userinfo;  // "user:password" without '@'; empty when absent
  std::string host;      // lower-case; IPv6 literals keep their brackets: "[::1]"
  std::string port;      // decimal digits without ':' and leading zeros; empty when absent
  std::string path;      // never empty for an http(s) URL with a host (at least "/")
  std::string query;     // without '?'
  std::string fragment;  // without '#'
  bool has_authority = false;  // written with "//" (a host follows)
  bool has_query = false;      // a '?' was written, even if the query is empty
  bool has_fragment = false;   // a '#' was written, even if the fragment is empty

  bool IsAbsolute() const { return !scheme.empty(); }
  // Host name without IPv6 brackets and without port: "::1", "example.com".
  std::string_view Hostname() const;
  // Port digits, empty when none was written.
  std::string_view Port() const { return port; }
  // "host" or "host:port".
  std::string HostPort() const;
  // Path and query as sent in a request line: "/a?b=1" ("/" when the path is empty).
  std::string RequestURI() const;
  // Drops the user name and password.
  void StripUserinfo() { userinfo.clear(); }
  // The standard form: scheme ":" ["//" [userinfo "@"] host [":" port]] path ["?" query] ["#" fragment].
  std::string String() const;
  // Appends String() to out.
  void AppendTo(std::string& out) const;

  friend bool operator==(const URL&, const URL&) = default;
};

// Parses an absolute URL or a relative reference. Absolute hierarchical URLs
// come back with dot segments removed. Errors: an invalid host (forbidden
// characters, bad IPv6 or IPv4 literal, empty host in an http(s) URL) or an
// invalid port (not digits, above 65535).
Result<URL> ParseURL(std::string_view raw);

// RFC 3986 section 5.2 resolution of an already parsed reference.
URL ResolveReference(const URL& base, const URL& ref);

// Parses ref in the context of base and resolves it: the way to turn an href
// into an absolute URL. Unlike ParseURL(ref) followed by ResolveReference,
// "http:page" against an http base is read as the relative "page", as
// browsers do.
Result<URL> ResolveURL(const URL& base, std::string_view ref);

// RFC 3986 section 5.2.4 remove_dot_segments on an escaped path.
std::string RemoveDotSegments(std::string_view path);

// One name=value pair of a query, decoded.
struct QueryPair {
  std::string name;
  std::string value;
  friend bool operator==(const QueryPair&, const QueryPair&) = default;
};

// Splits a query on '&' into decoded pairs in their written order ('+' is a
// space; a pair without '=' has an empty value; empty pieces are skipped).
// Pairs with an invalid percent escape are dropped. To write a query, escape
// each side with QueryEscape (core/strings.h).
std::vector<QueryPair> ParseQuery(std::string_view query);

}  // namespace vantrel::core
