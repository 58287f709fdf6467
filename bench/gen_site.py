#!/usr/bin/env python3
"""Writes a synthetic site of N pages for crawl benchmarks.

Every page is 20-40 KB of realistic HTML (head metadata, an inline style
sheet and script, navigation, article text, a sidebar and a footer) with
30-60 links: mostly to other pages, a few through redirects (/r/N, answered
301 by the server) and a few to pages that do not exist (404).
A "realistic" site is shaped like a real one instead: every page is
indexable with an absolute canonical, carries a navigation block and 60-70
distinct internal links, and weighs about 26 KB. A "megamenu" site links
every page to every other page through one big menu.
Usage: gen_site.py <directory> <pages> [seed] [shape] [origin]
  shape: basic (default), realistic or megamenu
  origin: scheme, host and port of the absolute canonicals, e.g. http://127.0.0.1:8080
"""
import os
import random
import sys

WORDS = ("crawl audit index search page link site content structure canonical title heading "
         "description performance mobile schema redirect sitemap robots anchor internal external "
         "signal ranking quality render script style image alternative text product category "
         "article guide review price delivery customer support account order shipping return").split()


def sentence(rng, n):
    words = [rng.choice(WORDS) for _ in range(n)]
    return " ".join(words).capitalize() + "."


def page(rng, i, n):
    def target():
        r = rng.random()
        if r < 0.01:  # a few redirecting and missing pages, linked from many places
            return "/r/%d" % rng.randrange(max(n // 100, 1))
        if r < 0.02:
            return "/missing/%d" % rng.randrange(max(n // 100, 1))
        if r < 0.6:  # nearby pages, like a category listing
            return "/p/%d" % ((i + rng.randrange(1, 50)) % n)
        return "/p/%d" % rng.randrange(n)

    links = rng.randrange(30, 61)
    nav = ['<li><a href="/p/%d">%s</a></li>' % (k * (n // 12 or 1) % n, rng.choice(WORDS).title()) for k in range(12)]
    footer = ['<a href="/p/%d">%s</a>' % ((k * 7919) % n, rng.choice(WORDS)) for k in range(8)]
    body_links = links - len(nav) - len(footer)
    paragraphs = []
    for _ in range(max(body_links, 0)):
        paragraphs.append('<p>%s <a href="%s">%s &amp; %s</a> %s</p>' % (
            sentence(rng, 25), target(), rng.choice(WORDS), rng.choice(WORDS), sentence(rng, 20)))
    target_size = rng.randrange(20_000, 40_000)
    style = "".join(".c%d{margin:%dpx;padding:%dpx;color:#%06x}" % (k, k % 9, k % 5, (k * 2654435761) % 0xFFFFFF)
                    for k in range(60))
    script = "var data=[%s];function f(x){return x<2?x:f(x-1)+f(x-2)}" % ",".join(str(rng.randrange(10**6)) for _ in range(300))
    head = ('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Page %d - %s %s | Example Shop</title>'
            '<meta name="description" content="%s"><link rel="canonical" href="/p/%d">'
            '<style>%s</style><script>%s</script></head><body>' % (
                i, rng.choice(WORDS).title(), rng.choice(WORDS), sentence(rng, 20), i, style, script))
    html = [head, '<header><nav><ul>%s</ul></nav></header><main><h1>Page %d about %s</h1>' % ("".join(nav), i, rng.choice(WORDS))]
    html.extend(paragraphs)
    html.append('<h2>More</h2>')
    size = sum(len(x) for x in html)
    while size < target_size - 1500:
        p = "<p>%s &mdash; %s</p>" % (sentence(rng, 30), sentence(rng, 30))
        html.append(p)
        size += len(p)
    html.append('</main><footer>%s</footer></body></html>' % " ".join(footer))
    return "".join(html)


def realistic_page(rng, i, n, origin):
    """An indexable article page: nav of 14 sections, breadcrumbs, 40-48
    distinct related articles in the text and a 6-link footer."""
    chosen = set()
    def fresh(pick):
        while True:
            t = pick()
            if t != i and t not in chosen:
                chosen.add(t)
                return t
    nav = [(k * (n // 14 or 1) + 1) % n for k in range(14)]
    chosen.update(nav)
    footer = [(k * 7919 + 3) % n for k in range(6)]
    chosen.update(footer)
    crumbs = [i // 100 * 100 % n, i // 10 * 10 % n]
    chosen.update(crumbs)
    body = [fresh(lambda: (i + rng.randrange(1, 200)) % n if rng.random() < 0.6 else rng.randrange(n))
            for _ in range(rng.randrange(40, 49))]
    title = "%s %s guide %d" % (rng.choice(WORDS).title(), rng.choice(WORDS), i)
    html = ['<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">'
            '<meta name="viewport" content="width=device-width, initial-scale=1">'
            '<title>%s | Example Shop</title><meta name="description" content="%s">'
            '<link rel="canonical" href="%s/p/%d"><link rel="stylesheet" href="/static/site.css">'
            '</head><body><header><a href="/">Example Shop</a><nav><ul>%s</ul></nav></header>'
            '<main><ol class="crumbs">%s</ol><article><h1>%s</h1>' % (
                title, sentence(rng, 22)[:150], origin, i,
                "".join('<li><a href="/p/%d">%s</a></li>' % (t, rng.choice(WORDS).title()) for t in nav),
                "".join('<li><a href="/p/%d">%s</a></li>' % (t, rng.choice(WORDS).title()) for t in crumbs),
                title)]
    per = max(len(body) // 6, 1)
    for s in range(6):
        html.append('<h2>%s %s</h2>' % (rng.choice(WORDS).title(), rng.choice(WORDS)))
        for t in body[s * per:(s + 1) * per] if s < 5 else body[5 * per:]:
            html.append('<p>%s <a href="/p/%d">%s %s</a> %s</p>' % (
                sentence(rng, 18), t, rng.choice(WORDS), rng.choice(WORDS), sentence(rng, 14)))
    size = sum(len(x) for x in html)
    while size < 25_800:
        p = "<p>%s %s</p>" % (sentence(rng, 28), sentence(rng, 24))
        html.append(p)
        size += len(p)
    html.append('</article></main><footer>%s</footer></body></html>' % " ".join(
        '<a href="/p/%d">%s</a>' % (t, rng.choice(WORDS)) for t in footer))
    return "".join(html)


def megamenu_page(rng, i, n, origin):
    """A short page whose menu links to every page of the site."""
    menu = "".join('<li><a href="/p/%d">Item %d</a></li>' % (k, k) for k in range(n))
    return ('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Item %d of the catalogue | Example Shop</title>'
            '<meta name="description" content="%s"><link rel="canonical" href="%s/p/%d"></head>'
            '<body><nav class="mega"><ul>%s</ul></nav><main><h1>Item %d</h1><p>%s</p><p>%s</p></main></body></html>' % (
                i, sentence(rng, 20)[:150], origin, i, menu, i, sentence(rng, 60), sentence(rng, 60)))


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    shape = sys.argv[4] if len(sys.argv) > 4 else "basic"
    origin = sys.argv[5] if len(sys.argv) > 5 else ""
    make = {"basic": lambda r, i, n: page(r, i, n),
            "realistic": lambda r, i, n: realistic_page(r, i, n, origin),
            "megamenu": lambda r, i, n: megamenu_page(r, i, n, origin)}[shape]
    os.makedirs(os.path.join(out, "p"), exist_ok=True)
    for i in range(n):
        with open(os.path.join(out, "p", "%d.html" % i), "w") as f:
            f.write(make(rng, i, n))
    if shape != "basic":
        os.makedirs(os.path.join(out, "static"), exist_ok=True)
        with open(os.path.join(out, "static", "site.css"), "w") as f:
            f.write("body{font:16px/1.5 sans-serif;margin:0 auto;max-width:60em}nav ul{display:flex;gap:1em}\n")
        with open(os.path.join(out, "index.html"), "w") as f:
            f.write('<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Example Shop home page</title>'
                    '<link rel="canonical" href="%s/"></head><body><h1>Example Shop</h1><ul>%s</ul></body></html>' % (
                        origin, "".join('<li><a href="/p/%d">Section %d</a></li>' % (k * (n // 40 or 1) % n, k)
                                        for k in range(min(40, n)))))
        return
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write('<!DOCTYPE html><html><head><title>Home</title></head><body>%s</body></html>' % "".join(
            '<a href="/p/%d">Section %d</a>' % (k * (n // 40 or 1) % n, k) for k in range(40)))


if __name__ == "__main__":
    main()
