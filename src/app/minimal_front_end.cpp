// A minimal front end built into the program until the full one replaces
// it: it lists the stored crawls, starts and stops a crawl and shows its
// progress, through the same calls and events the full front end uses.
#include "app/front_end_assets.h"

namespace vantrel::app {

namespace {

// The page holds only a mount point; the stylesheet and module script are fetched by the paths
// listed in FrontEndAssets, so those paths and the ones here must match.
constexpr std::string_view kIndex = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>vantrel</title>
<link rel="stylesheet" href="/assets/index.css">
<script type="module" src="/assets/index.js"></script>
</head>
<body><div id="app"></div></body>
</html>
)";

// The dark colours apply only when an ancestor element carries data-theme="dark"; the script below
// sets only data-platform on the root element.
constexpr std::string_view kStyle = R"(body { margin: 0; font: 14px/1.5 system-ui, sans-serif; background: #f8fafc; color: #0f172a; }
[data-theme="dark"] body { background: #0f172a; color: #e2e8f0; }
header { display: flex; gap: 8px; align-items: center; padding: 16px 24px; background: #1e3a8a; color: #fff; }
header h1 { font-size: 18px; margin: 0 16px 0 0; }
header input { flex: 1; padding: 6px 8px; font: inherit; }
button { padding: 6px 14px; font: inherit; cursor: pointer; }
main { padding: 16px 24px; }
#status { margin-bottom: 12px; font-weight: 600; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid #cbd5e1; }
.error { color: #b91c1c; }
)";

// The token comes from the URL fragment after '#'. It goes out as a header on every call, but as a
// query parameter on the event stream, because EventSource cannot set request headers. Crawled
// text put into innerHTML goes through text(), which escapes it by way of textContent. The start
// button sends fixed limits after the URL. Scorecards are fetched for only the first five crawls,
// one awaited call at a time, and a failing one ends the loop through the shared catch.
constexpr std::string_view kScript = R"(// Talks to the App over the bridge: POST /call/<Method> with the arguments
// as a JSON array, and the crawl events as a Server-Sent Events stream.
const token = new URLSearchParams(location.hash.slice(1)).get('token') || '';

async function call(method, ...args) {
  const res = await fetch('/call/' + method, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Vantrel-Token': token },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(body.error || res.statusText);
  return body;
}

const root = document.getElementById('app');
root.innerHTML = `
  <header><h1>Vantrel Studio</h1>
    <input id="url" placeholder="https://example.com" value="https://example.com">
    <button id="start">Start Crawl</button><button id="stop">Stop</button></header>
  <main><div id="status">idle</div>
    <table><thead><tr><th>Crawl</th><th>Seed URL</th><th>URLs</th><th>2xx</th><th>3xx</th><th>4xx</th><th>5xx</th><th>Score</th></tr></thead>
    <tbody id="crawls"></tbody></table></main>`;
const $ = (id) => document.getElementById(id);

function text(s) { const d = document.createElement('div'); d.textContent = String(s); return d.innerHTML; }
function showError(err) { $('status').innerHTML = '<span class="error">' + text(err.message || err) + '</span>'; }

async function loadCrawls() {
  try {
    const crawls = (await call('ListCrawls')) || [];
    $('crawls').innerHTML = crawls.map((c) => `<tr><td>${text(c.crawl_id)}</td><td>${text(c.seed_url)}</td>
      <td>${c.total_urls}</td><td>${c.status_2xx_count}</td><td>${c.status_3xx_count}</td><td>${c.status_4xx_count}</td>
      <td>${c.status_5xx_count}</td><td data-score="${text(c.crawl_id)}"></td></tr>`).join('');
    for (const c of crawls.slice(0, 5)) {
      const card = await call('GetSiteScorecard', c.crawl_id);
      const cell = document.querySelector(`[data-score="${CSS.escape(c.crawl_id)}"]`);
      if (cell) cell.textContent = `${card.overall_score} (${card.overall_grade})`;
    }
  } catch (err) { showError(err); }
}

$('start').onclick = async () => {
  let url = $('url').value.trim();
  if (!url) return;
  if (!/^https?:\/\//i.test(url)) url = 'https://' + url;
  try {
    const id = await call('StartCrawlWithOptions', url, 250, 10, 15, false, false, 'polite');
    $('status').textContent = 'running ' + id;
  } catch (err) { showError('Error starting crawl: ' + err.message); }
};
$('stop').onclick = () => call('StopCrawl').catch(showError);

const events = new EventSource('/events?token=' + encodeURIComponent(token));
events.addEventListener('crawl:progress', (e) => {
  const p = JSON.parse(e.data);
  $('status').textContent = `${p.state}: ${p.crawled_count} URLs, ${p.urls_per_second.toFixed(1)} u/s, ${p.elapsed_duration}`;
});
events.addEventListener('crawl:completed', (e) => {
  const s = JSON.parse(e.data);
  $('status').textContent = s ? `completed: ${s.total_urls} URLs` : 'completed';
  loadCrawls();
});

call('shell.Platform').then((p) => { document.documentElement.dataset.platform = p; }).catch(() => {});
call('shell.SetTheme', 'light').catch(() => {});
call('shell.SetBackgroundColour', 248, 250, 252, 1).catch(() => {});
loadCrawls();
)";

}  // namespace

// Built once on first use as a function-local static, initialised once even when several threads
// call it first. The views point at the constants above, which live for the whole program.
const std::vector<FrontEndAsset>& FrontEndAssets() {
  static const std::vector<FrontEndAsset> assets = {
      {"/index.html", "text/html; charset=utf-8", kIndex},
      {"/assets/index.css", "text/css; charset=utf-8", kStyle},
      {"/assets/index.js", "text/javascript; charset=utf-8", kScript},
  };
  return assets;
}

}  // namespace vantrel::app
