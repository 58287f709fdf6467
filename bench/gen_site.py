#!/usr/bin/env python3
"""Writes a synthetic site of N pages for crawl benchmarks.

Every page is 20-40 KB of realistic HTML (head metadata, an inline style
sheet and script, navigation, article text, a sidebar and a footer) with
30-60 links: mostly to other pages, a few through redirects (/r/N, answered
301 by the server) and a few to pages that do not exist (404).
Usage: gen_site.py <directory> <pages> [seed]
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


def main():
    out, n = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    os.makedirs(os.path.join(out, "p"), exist_ok=True)
    for i in range(n):
        with open(os.path.join(out, "p", "%d.html" % i), "w") as f:
            f.write(page(rng, i, n))
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write('<!DOCTYPE html><html><head><title>Home</title></head><body>%s</body></html>' % "".join(
            '<a href="/p/%d">Section %d</a>' % (k * (n // 40 or 1) % n, k) for k in range(40)))


if __name__ == "__main__":
    main()
