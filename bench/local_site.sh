# The small local site the micro-tools and question hub benchmarks check:
# a home page with metadata, images and JSON-LD linking to twelve pages, a
# two-step redirect (/r1 -> /r2 -> /) and an /llms.txt, served by nginx on
# 127.0.0.1 until the sourcing script exits. Sets PORT and SITE_ORIGIN.
RUN="$(mktemp -d)"
PORT=$((20000 + RANDOM % 20000))
SITE="$RUN/site"
mkdir -p "$SITE"
links=""
for i in $(seq 1 12); do
  links="$links<li><a href=\"/p$i.html\">Page $i</a></li>"
  cat > "$SITE/p$i.html" <<PAGE
<!doctype html><html><head><title>Page $i of the benchmark site for the tools</title>
<meta name="description" content="Page $i: a page of the local site the micro-tools benchmark crawls and checks, long enough."></head>
<body><h1>Page $i</h1><h2>Details</h2><p>Words about crawling, redirects and structured data on page $i.</p><a href="/">Home</a></body></html>
PAGE
done
cat > "$SITE/index.html" <<PAGE
<!doctype html><html><head><title>The benchmark site for the web service micro-tools</title>
<meta name="description" content="A small local site with metadata, images and structured data, served by nginx for the micro-tools benchmark.">
<link rel="canonical" href="http://127.0.0.1:$PORT/">
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Organization","name":"Bench","url":"http://127.0.0.1:$PORT/"}</script>
</head><body><h1>Benchmark home</h1><h2>Pages</h2><img src="/a.png" alt="A picture"><ul>$links</ul>
<p>$(printf 'Crawling checks redirects structured data and titles. %.0s' $(seq 1 200))</p></body></html>
PAGE
cat > "$SITE/llms.txt" <<PAGE
# Benchmark site

> The local site of the web service benchmarks.

## Pages
- [Home](/): the home page
- [Page 1](/p1.html): the first page
PAGE
cat > "$RUN/nginx.conf" <<CONF
worker_processes 2;
pid $RUN/nginx.pid;
error_log $RUN/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type text/html;
  keepalive_requests 100000;
  client_body_temp_path $RUN;
  proxy_temp_path $RUN;
  fastcgi_temp_path $RUN;
  uwsgi_temp_path $RUN;
  scgi_temp_path $RUN;
  server {
    listen 127.0.0.1:$PORT;
    root $SITE;
    index index.html;
    location = /r1 { return 301 /r2; }
    location = /r2 { return 302 /; }
  }
}
CONF
nginx -c "$RUN/nginx.conf" -p "$RUN"
trap 'kill "$(cat "$RUN/nginx.pid")" 2>/dev/null || true; rm -rf "$RUN"' EXIT
sleep 0.3
SITE_ORIGIN="http://127.0.0.1:$PORT"
