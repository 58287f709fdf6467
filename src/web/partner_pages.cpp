/*
 * Builds the "/carriers" provisioning page and the "/widget.js" embed script from fixed texts. The
 * page is three pieces joined in order. First comes kPageHead, which ends by opening a script
 * element. Next is a generated statement defining PRESETS from the built-in partners. Last is
 * kPageScript, which reads PRESETS and closes the element and the document. The widget script
 * needs no server data and is copied into a static string once.
 */
#include "web/partner_pages.h"

#include <nlohmann/json.hpp>

#include "core/json.h"

namespace vantrel::web {

namespace {

// Markup and styling of the page, up to an open script element. The form's input names are the
// JSON keys the page script posts. The maxlength caps only limit typing in the browser. The
// preview links start on the "apex-seo" slug until the script rewrites them.
constexpr std::string_view kPageHead = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vantrel Partner &amp; Agency Provisioning — Co-Branded Diagnostic Portal</title>
<link rel="icon" href="/favicon.svg" type="image/svg+xml">
<style>
*{box-sizing:border-box}
body{margin:0;background:#f5f5f7;color:#1d1d1f;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;line-height:1.5}
nav{display:flex;justify-content:space-between;align-items:center;max-width:1080px;margin:0 auto;padding:18px 24px}
nav a{color:#0071e3;text-decoration:none;font-weight:600;font-size:15px}
main{max-width:1080px;margin:0 auto;padding:8px 24px 64px}
.eyebrow{display:inline-block;background:#e8f1fd;color:#0071e3;font-size:12px;font-weight:700;letter-spacing:.06em;text-transform:uppercase;padding:6px 12px;border-radius:999px}
h1{font-size:40px;letter-spacing:-.02em;margin:14px 0 10px}
.lead{font-size:18px;color:#515154;max-width:760px;margin:0 0 22px}
.presets{display:flex;flex-wrap:wrap;gap:10px;margin-bottom:26px}
.presets button{border:1px solid #d2d2d7;background:#fff;border-radius:999px;padding:9px 16px;font-size:14px;font-weight:600;color:#1d1d1f;cursor:pointer}
.presets button:hover{border-color:#0071e3;color:#0071e3}
.grid{display:grid;grid-template-columns:1fr 1fr;gap:22px}
@media (max-width:860px){.grid{grid-template-columns:1fr}}
.card{background:#fff;border-radius:20px;padding:26px;box-shadow:0 4px 24px rgba(0,0,0,.06)}
.card h2{font-size:20px;margin:0 0 16px}
label{display:block;font-size:13px;font-weight:600;color:#515154;margin:12px 0 5px}
input{width:100%;border:1px solid #d2d2d7;border-radius:12px;padding:10px 12px;font-size:15px;font-family:inherit;background:#fbfbfd}
input:focus{outline:none;border-color:#0071e3;box-shadow:0 0 0 3px rgba(0,113,227,.15)}
.hint{font-size:12px;color:#86868b;margin-top:4px}
.save{margin-top:20px;width:100%;border:0;border-radius:14px;background:#0071e3;color:#fff;font-size:16px;font-weight:700;padding:14px;cursor:pointer}
.save:disabled{opacity:.7;cursor:wait}
.status{margin-top:12px;font-size:14px;min-height:1em}
.status.error{color:#c0392b}
.key{display:none;margin-top:16px;border:1px solid #f5c26b;background:#fff8e6;border-radius:14px;padding:14px}
.key strong{display:block;margin-bottom:6px}
.key code{display:block;font-size:15px;word-break:break-all;background:#fff;border:1px dashed #e0a63a;border-radius:10px;padding:8px 10px;margin:6px 0}
.share{margin-bottom:16px}
.share .label{font-size:13px;font-weight:700;color:#515154;margin-bottom:5px}
.share code{display:block;background:#f5f5f7;border-radius:12px;padding:10px 12px;font-size:13px;word-break:break-all;color:#1d1d1f}
.previews{display:flex;flex-wrap:wrap;gap:10px;margin-top:18px}
.previews a{display:inline-block;border-radius:12px;padding:10px 14px;background:#1d1d1f;color:#fff;text-decoration:none;font-weight:600;font-size:14px}
.previews a.alt{background:#e8f1fd;color:#0071e3}
</style>
</head>
<body>
<nav><a href="/">&larr; Back to Vantrel</a><a href="/q">20 Diagnostic Questions &rarr;</a></nav>
<main>
<span class="eyebrow">Agency &amp; Partner Co-Branding</span>
<h1>5-Minute Partner Provisioning</h1>
<p class="lead">Create a partner profile and every one of the twenty diagnostic question pages and the instant grader carry your agency's name, tagline and booking button. Share your co-branded links and the leads they capture are delivered to you.</p>
<div class="presets">
<button type="button" data-preset="apex-seo">Preset: Revu Vodudi &amp; AI</button>
<button type="button" data-preset="deduvede-roz">Preset: Deduvede ROZ Advisory</button>
<button type="button" data-preset="vorizavida">Preset: VorizaVida AI Studio</button>
</div>
<div class="grid">
<section class="card">
<h2>1. Configure Your Partner Profile</h2>
<form id="partner-form" autocomplete="off">
<label for="f-slug">Partner slug</label><input id="f-slug" name="slug" maxlength="80">
<label for="f-name">Display name</label><input id="f-name" name="name" maxlength="200">
<label for="f-tagline">Tagline</label><input id="f-tagline" name="tagline" maxlength="300">
<label for="f-cta">Service button label</label><input id="f-cta" name="booking_cta_text" maxlength="200">
<label for="f-booking">Booking URL</label><input id="f-booking" name="booking_url" maxlength="2000">
<label for="f-email">Contact e-mail</label><input id="f-email" name="contact_email" maxlength="320">
<label for="f-webhook">Webhook URL for instant lead delivery (optional)</label><input id="f-webhook" name="webhook_url" maxlength="2000" placeholder="https://hooks.example.com/leads">
<label for="f-key">Edit key (only to change a profile you saved before)</label><input id="f-key" name="edit_key" maxlength="200">
<div class="hint">A new profile gets its edit key when you save it.</div>
<button class="save" id="save" type="submit">Save Partner Profile &amp; Generate Links</button>
<div class="status" id="status" role="status"></div>
<div class="key" id="key-box"><strong>Your edit key</strong><code id="key-value"></code>Keep this key somewhere safe: it is shown only once, and you need it to change this profile later.</div>
</form>
</section>
<section class="card">
<h2>2. Your Co-Branded Share Links</h2>
<div class="share"><div class="label">A. Co-branded grader link</div><code id="link-a"></code></div>
<div class="share"><div class="label">B. Co-branded diagnostic question page</div><code id="link-b"></code></div>
<div class="share"><div class="label">C. Embeddable widget for your own site</div><code id="link-c"></code></div>
<div class="previews"><a id="preview-home" href="/?by=apex-seo" target="_blank" rel="noopener">Preview co-branded grader &rarr;</a><a class="alt" id="preview-q" href="/q/is-chatgpt-blocked-from-my-website?by=apex-seo" target="_blank" rel="noopener">Preview diagnostic page &rarr;</a></div>
</section>
</div>
</main>
<script>
)HTML";

// Runs once on load and reads PRESETS, so it must follow that statement. fill copies a preset into
// every field except webhook URL and edit key, and does nothing for a slug PRESETS lacks. rebuild
// runs on each input and writes the links from the trimmed, query-escaped slug, or "apex-seo" when
// it is empty; it splits the snippet's closing tag so the tag cannot end this element. Submit
// posts the trimmed fields, adding edit_key only when one is typed. On an error it shows the
// server's text or the status. A returned edit_key is shown and copied into its field.
constexpr std::string_view kPageScript = R"JS(
(function () {
  var SAVE_LABEL = 'Save Partner Profile & Generate Links';
  var Q_PATH = '/q/is-chatgpt-blocked-from-my-website?by=';
  var fields = {
    slug: document.getElementById('f-slug'), name: document.getElementById('f-name'),
    tagline: document.getElementById('f-tagline'), booking_cta_text: document.getElementById('f-cta'),
    booking_url: document.getElementById('f-booking'), contact_email: document.getElementById('f-email'),
    webhook_url: document.getElementById('f-webhook'), edit_key: document.getElementById('f-key')
  };
  var button = document.getElementById('save');
  var status = document.getElementById('status');
  function fill(slug) {
    var p = PRESETS[slug];
    if (!p) return;
    fields.slug.value = p.slug; fields.name.value = p.name; fields.tagline.value = p.tagline;
    fields.booking_cta_text.value = p.booking_cta_text; fields.booking_url.value = p.booking_url;
    fields.contact_email.value = p.contact_email;
    rebuild();
  }
  function rebuild() {
    var slug = encodeURIComponent(fields.slug.value.trim() || 'apex-seo');
    var origin = window.location.origin;
    document.getElementById('link-a').textContent = origin + '/?by=' + slug;
    document.getElementById('link-b').textContent = origin + Q_PATH + slug;
    document.getElementById('link-c').textContent = '<script src="' + origin + '/widget.js?by=' + slug + '"></' + 'script>';
    document.getElementById('preview-home').setAttribute('href', '/?by=' + slug);
    document.getElementById('preview-q').setAttribute('href', Q_PATH + slug);
  }
  function say(text, isError) {
    status.textContent = text;
    status.className = isError ? 'status error' : 'status';
  }
  Array.prototype.forEach.call(document.querySelectorAll('[data-preset]'), function (b) {
    b.addEventListener('click', function () { fill(b.getAttribute('data-preset')); });
  });
  Object.keys(fields).forEach(function (k) { fields[k].addEventListener('input', rebuild); });
  document.getElementById('partner-form').addEventListener('submit', function (e) {
    e.preventDefault();
    button.disabled = true;
    button.textContent = 'Saving...';
    say('', false);
    var payload = {};
    ['slug', 'name', 'tagline', 'booking_cta_text', 'booking_url', 'contact_email', 'webhook_url'].forEach(function (k) {
      payload[k] = fields[k].value.trim();
    });
    var key = fields.edit_key.value.trim();
    if (key) payload.edit_key = key;
    fetch('/api/carriers', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(payload) })
      .then(function (res) {
        return res.text().then(function (text) {
          if (!res.ok) {
            button.disabled = false;
            button.textContent = SAVE_LABEL;
            say(text.trim() || ('Saving failed (' + res.status + ')'), true);
            return;
          }
          var saved = {};
          try { saved = JSON.parse(text); } catch (err) {}
          if (saved.edit_key) {
            document.getElementById('key-value').textContent = saved.edit_key;
            document.getElementById('key-box').style.display = 'block';
            fields.edit_key.value = saved.edit_key;
          }
          say('Profile saved for ' + (saved.slug || payload.slug) + '.', false);
          button.textContent = 'Saved! Co-Branded Links Active';
          setTimeout(function () { button.disabled = false; button.textContent = SAVE_LABEL; }, 2200);
        });
      })
      .catch(function () {
        button.disabled = false;
        button.textContent = SAVE_LABEL;
        say('The service could not be reached; try again.', true);
      });
  });
  fill('apex-seo');
})();
</script>
</body>
</html>
)JS";

// Finds its own script element, falling back to the last one in the document, which is the running
// one while a page parses synchronously. It gives up when there is no element or it has no parent.
// The origin and "by" value come from the script's own src, resolved against the page, so the
// frame loads from the host that served the script. If the src does not parse, the page's origin
// is used with no partner. The frame is 620 px high, loads lazily and goes just before the script
// element.
constexpr std::string_view kWidgetScript = R"JS((function () {
  var script = document.currentScript;
  if (!script) {
    var all = document.getElementsByTagName('script');
    script = all[all.length - 1];
  }
  if (!script || !script.parentNode) return;
  var origin = window.location.origin;
  var slug = '';
  try {
    var src = new URL(script.src, window.location.href);
    origin = src.origin;
    slug = src.searchParams.get('by') || '';
  } catch (e) {}
  var frame = document.createElement('iframe');
  frame.src = origin + '/?embedded=true' + (slug ? '&by=' + encodeURIComponent(slug) : '');
  frame.title = 'Website & AI Search Grader';
  frame.setAttribute('loading', 'lazy');
  frame.style.width = '100%';
  frame.style.height = '620px';
  frame.style.border = '0';
  frame.style.borderRadius = '12px';
  script.parentNode.insertBefore(frame, script);
})();
)JS";

}  // namespace

// Each call rebuilds the whole page, since the presets depend on `settings`.
std::string ProvisioningPageHTML(const PartnerSettings& settings) {
  core::Json presets = core::Json::object();
  // The default carrier gets no preset, and when two carriers share a slug the later one's JSON is
  // the one kept.
  for (const CarrierConfig& c : BuiltInCarriers(settings)) {
    if (c.Slug != kDefaultCarrierSlug) presets[c.Slug] = ToJson(c);
  }
  std::string page(kPageHead);
  // Escaped markup keeps "</script>" in a partner text from ending the block.
  page += "var PRESETS = " + core::DumpJSON(presets, {.escape_html = true}) + ";";
  // Appending the fixed script after the statement keeps PRESETS defined before the code that
  // reads it, inside the same element.
  page += kPageScript;
  return page;
}

const std::string& WidgetScript() {
  // Built on the first call, initialized once even under concurrent calls by the rules for static
  // locals, and kept for the program's life, so the returned reference stays valid.
  static const std::string script(kWidgetScript);
  return script;
}

}  // namespace vantrel::web
