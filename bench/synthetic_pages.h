// Deterministic synthetic HTML pages shaped like real sites: long inline
// scripts and styles, navigation and footers with hundreds of links,
// entity-heavy prose in several languages, inline SVG icons, tables,
// comments and structured data. Built from a fixed seed, no external data.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantrel::bench {

// Builds every page from a single mt19937 that all helpers draw from, so a page depends on the
// seed and on every earlier draw. The same seed and the same sequence of Build calls give
// byte-identical pages.
class SyntheticPageBuilder {
 public:
  explicit SyntheticPageBuilder(uint32_t seed) : rng_(seed) {}

  // A page of roughly target_bytes bytes.
  std::string Build(size_t target_bytes) {
    std::string p;
    // Reserves 16 KiB of slack beyond the target. The loops below stop only after crossing their
    // limits, and the tail of the page is appended after that.
    p.reserve(target_bytes + 16 * 1024);
    // A fifth of the target goes to inline script, split evenly between the head and the end of
    // the body, and an eighth goes to style. For 102400 bytes that is 20480 bytes of script (10240
    // per half) and 12800 bytes of style.
    const size_t script_bytes = target_bytes / 5;
    const size_t style_bytes = target_bytes / 8;

    p += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    p += fmt::format("<title>{} &amp; {} &mdash; {} | Example&nbsp;Store</title>\n", Title(),
                     Word(), Word());
    p += fmt::format("<meta name=\"description\" content=\"{} &ndash; {}.\">\n", Sentence(14),
                     Sentence(8));
    p += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    p += fmt::format("<meta property=\"og:title\" content=\"{}\">\n", Title());
    p += "<meta property=\"og:image\" content=\"https://cdn.example.com/img/og.png\">\n";
    p += "<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
    p += "<meta name=\"robots\" content=\"index, follow\">\n";
    p += fmt::format("<link rel=\"canonical\" href=\"https://www.example.com/{}/{}\">\n", Slug(),
                     Slug());
    p += "<link rel=\"stylesheet\" href=\"/assets/site.css?v=20240101\">\n";
    // The head receives the style block first, then the structured data, then the first half of
    // the script.
    AppendStyle(p, style_bytes);
    AppendJsonLd(p);
    AppendScript(p, script_bytes / 2);
    p += "</head>\n<body class=\"page page--article\">\n";
    AppendHeader(p);

    p += "<main id=\"content\">\n<article>\n";
    p += fmt::format("<h1>{}</h1>\n", Title());
    int section = 0;
    // Adds whole sections until there is room left for the closing script half, the state script
    // (a tenth of the target) and 8 KiB for the related links, sidebar and footer. For 102400
    // bytes, sections are added while the page is under 73728 bytes. The last section can
    // overshoot this limit, and if the head is already past it, no section is added.
    while (p.size() + script_bytes / 2 + target_bytes / 10 + 8 * 1024 < target_bytes) {
      AppendSection(p, section++);
    }
    p += "</article>\n";
    // Appends between 40 and 99 related links.
    AppendRelatedLinks(p, 40 + rng_() % 60);
    p += "</main>\n";
    p += "<aside class=\"sidebar\"><h3>Popular</h3><ul>";
    for (int i = 0; i < 15; ++i) {
      p += fmt::format("<li><a href=\"/popular/{}\">{}</a></li>", Slug(), Title());
    }
    p += "</ul></aside>\n";
    AppendFooter(p);
    // Sized at a tenth of the target, matching the share reserved in the section loop.
    AppendStateScript(p, target_bytes / 10);
    AppendScript(p, script_bytes / 2);
    p += "</body>\n</html>\n";
    return p;
  }

 private:
  // Returns a reference into a function-local static vector, which stays valid for the whole
  // program. The list mixes accented, Japanese and currency words with punctuation, so pages carry
  // multi-byte UTF-8 and apostrophes. None of the words contains a double quote or a backslash, so
  // they can be placed inside quoted attributes and JSON strings.
  const std::string& Word() {
    static const std::vector<std::string> kWords = {
        "the", "quality", "garden", "tools", "for", "every", "season", "and", "budget",
        "stainless", "steel", "handle", "with", "ergonomic", "grip", "delivery", "free",
        "returns", "within", "days", "customer", "reviews", "rated", "best", "choice",
        "durable", "lightweight", "design", "warranty", "included", "order", "today",
        "café", "naïve", "über", "größe", "crème", "brûlée", "日本語", "テスト", "données",
        "2024", "100%", "e-mail", "can't", "won't", "(new)", "sale!", "price:", "€49.99"};
    return kWords[rng_() % kWords.size()];
  }

  std::string Sentence(int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
      if (i) s += ' ';
      s += Word();
    }
    return s;
  }

  std::string Title() {
    // A title has 3 to 6 words.
    std::string t = Sentence(3 + static_cast<int>(rng_() % 4));
    // Subtracting 32 upper-cases an ASCII lowercase first byte. Words starting with a multi-byte
    // character, such as "über", fail the range test and are left unchanged.
    if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 32);
    return t;
  }

  std::string Slug() {
    static const char* kSlugs[] = {"garden", "tools", "spring-sale", "pruning-shears", "hoses",
                                   "outdoor", "blog", "guides", "how-to-plant-tomatoes",
                                   "lawn-care", "p", "c", "2024", "new-arrivals"};
    // Takes two draws and produces a name plus a number from 0 to 999, for example "hoses-417".
    return fmt::format("{}-{}", kSlugs[rng_() % std::size(kSlugs)], rng_() % 1000);
  }

  // Prose with references, inline markup and non-breaking spaces.
  std::string Paragraph(int words) {
    // The last two entries lack the closing semicolon, so some references in the prose are
    // unterminated.
    static const char* kEntities[] = {"&amp;", "&nbsp;", "&mdash;", "&#8217;", "&copy;",
                                      "&quot;", "&lt;", "&gt;", "&eacute;", "&#x2013;", "&hellip;",
                                      "&reg", "&amp"};
    std::string s = "<p>";
    for (int i = 0; i < words; ++i) {
      if (i) s += ' ';
      // Draws r from 0 to 99. Values 0 to 5 give an entity, 6 to 8 a strong word, 9 to 11 a link,
      // 12 an emphasised word, and the remaining 87 a plain word. Each branch makes different
      // further draws, so later output depends on these choices.
      const uint32_t r = rng_() % 100;
      if (r < 6) {
        s += kEntities[rng_() % std::size(kEntities)];
      } else if (r < 9) {
        s += fmt::format("<strong>{}</strong>", Word());
      } else if (r < 12) {
        // The query separator is written as &amp;, and pos records the word's index within the
        // paragraph.
        s += fmt::format("<a href=\"/{}/{}?ref=body&amp;pos={}\" title=\"{}\">{}</a>", Slug(),
                         Slug(), i, Word(), Sentence(2));
      } else if (r < 13) {
        s += fmt::format("<em class=\"hl\">{}</em>", Word());
      } else {
        s += Word();
      }
    }
    s += "</p>\n";
    return s;
  }

  // Index 0 (passed as {0}) feeds the section id, the heading id and the data attribute, so ids
  // stay unique across the page.
  void AppendSection(std::string& p, int index) {
    p += fmt::format(
        "<section id=\"s{0}\" class=\"section section--content relative mx-auto max-w-screen-xl "
        "px-4 py-8 md:px-8 lg:py-12\" data-section-index=\"{0}\" data-analytics=\"content\">\n"
        "<div class=\"container grid grid-cols-1 gap-6 lg:grid-cols-12\"><div class=\"col-span-8 "
        "prose prose-lg dark:prose-invert\">\n<h2 id=\"h-{0}\" class=\"heading heading--2 "
        "text-2xl font-semibold tracking-tight\">{1}</h2>\n",
        index, Title());
    // Adds three paragraph blocks of 30 to 89 words each.
    for (int i = 0; i < 3; ++i) {
      p += "<div class=\"block block--paragraph wp-block-group\" data-block-type=\"core/paragraph\">";
      p += Paragraph(30 + static_cast<int>(rng_() % 60));
      p += "</div>\n";
    }
    // Adds 2 to 4 product cards.
    AppendProductCards(p, 2 + rng_() % 3);
    // Cycles through five trailing blocks by index: sections 0, 5 and 10 get figures, 1 and 6 get
    // an icon and spec table, and so on.
    switch (index % 5) {
      case 0:
        p += fmt::format(
            "<figure><img src=\"/img/{}.jpg\" alt=\"{}\" width=\"800\" height=\"600\" "
            "loading=\"lazy\"><figcaption>{}</figcaption></figure>\n",
            Slug(), Sentence(6), Sentence(8));
        break;
      case 1:
        AppendIcon(p);
        p += "<table class=\"specs\"><thead><tr><th>Feature</th><th>Value</th></tr></thead><tbody>";
        for (int r = 0; r < 8; ++r) {
          p += fmt::format("<tr><td>{}</td><td>{} &times; {}</td></tr>", Word(), rng_() % 100,
                           rng_() % 100);
        }
        p += "</tbody></table>\n";
        break;
      case 2:
        p += fmt::format("<h3>{}</h3>\n<ul>", Title());
        for (int r = 0; r < 6; ++r) p += fmt::format("<li>{}</li>", Sentence(7));
        p += "</ul>\n<!-- product block end -->\n";
        break;
      case 3:
        // The first image has no alt attribute and the second has an empty one.
        p += "<img src=\"/img/spacer.gif\"><img src=\"/img/badge.png\" alt=\"\">\n";
        p += "<blockquote>" + Paragraph(25) + "</blockquote>\n";
        break;
      default:
        p += fmt::format("<div class=\"cta\"><a class=\"btn\" href=\"/cart/add?id={}\">Read more</a>"
                         "<a href=\"#top\">Back to top</a></div>\n",
                         rng_() % 100000);
        break;
    }
    // Closes the two divs and the section opened by the first format call.
    p += "</div></div></section>\n";
  }

  // Cards as shops render them: image with srcset, badges, price, button.
  void AppendProductCards(std::string& p, uint32_t count) {
    p += "<div class=\"product-grid grid grid-cols-2 gap-4 md:grid-cols-4\" role=\"list\">";
    for (uint32_t i = 0; i < count; ++i) {
      // The slug is drawn once so the link and all three image sizes share it.
      const std::string slug = Slug();
      // Argument {0} is the product id, used for both data-product-id and the SKU. Argument {1} is
      // the whole-euro price from 0 to 299, shown both in data-price and in the visible price.
      p += fmt::format(
          "<div class=\"product-card group relative flex flex-col overflow-hidden rounded-lg border "
          "border-gray-200 bg-white shadow-sm transition hover:shadow-md\" role=\"listitem\" "
          "data-product-id=\"{0}\" data-price=\"{1}.99\"><a class=\"product-card__link\" "
          "href=\"/products/{2}\" aria-label=\"{3}\"><img class=\"aspect-square w-full "
          "object-cover\" src=\"https://cdn.example.com/img/{2}-400.webp\" srcset=\""
          "https://cdn.example.com/img/{2}-200.webp 200w, https://cdn.example.com/img/{2}-400.webp "
          "400w, https://cdn.example.com/img/{2}-800.webp 800w\" sizes=\"(max-width: 768px) 50vw, "
          "25vw\" alt=\"{3}\" loading=\"lazy\" decoding=\"async\" width=\"400\" height=\"400\">"
          "</a><div class=\"flex flex-1 flex-col p-3\"><span class=\"badge badge--sale text-xs "
          "uppercase\">Sale</span><span class=\"price text-lg font-bold\">&euro;{1}.99</span>"
          "<button type=\"button\" class=\"btn btn-primary mt-auto\" data-action=\"add-to-cart\" "
          "data-sku=\"SKU-{0}\">Add to cart</button></div></div>",
          rng_() % 100000, rng_() % 300, slug, Title());
    }
    p += "</div>\n";
  }

  // Serialised application state, as script-built sites embed it.
  void AppendStateScript(std::string& p, size_t bytes) {
    // Opens the props and items objects and the array, which are closed in reverse order by "]}}"
    // at the end.
    p += "<script id=\"__APP_STATE__\" type=\"application/json\">{\"props\":{\"items\":[";
    const size_t end = p.size() + bytes;
    bool first = true;
    while (p.size() < end) {
      if (!first) p += ',';
      first = false;
      p += fmt::format(
          "{{\"id\":{},\"slug\":\"{}\",\"title\":\"{}\",\"price\":{}.99,\"tags\":[\"{}\","
          "\"{}\"],\"html\":\"\\u003cp\\u003e{}\\u003c/p\\u003e\"}}",
          rng_() % 100000, Slug(), Title(), rng_() % 500, Word(), Word(), Sentence(6));
    }
    p += "]}}</script>\n";
  }

  // Draws 40 path segments. Each is a move to a point from 0.0 to 23.9 on both axes, followed by a
  // relative line of -4 to 4 in each direction.
  void AppendIcon(std::string& p) {
    p += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" "
         "height=\"24\" aria-hidden=\"true\"><title>Icon</title><path d=\"";
    for (int i = 0; i < 40; ++i) {
      p += fmt::format("M{}.{} {}.{}l{} {}", rng_() % 24, rng_() % 10, rng_() % 24, rng_() % 10,
                       static_cast<int>(rng_() % 9) - 4, static_cast<int>(rng_() % 9) - 4);
    }
    p += "z\" fill=\"currentColor\"/></svg>";
  }

  void AppendHeader(std::string& p) {
    p += "<header class=\"site-header\"><a class=\"logo\" href=\"/\">";
    AppendIcon(p);
    p += "Example</a>\n<nav aria-label=\"Main\"><ul>";
    // Adds 60 to 139 navigation links, each with two slugs and a title.
    const int links = 60 + static_cast<int>(rng_() % 80);
    for (int i = 0; i < links; ++i) {
      p += fmt::format("<li class=\"nav-item\"><a href=\"/{}/{}/\" data-track=\"nav-{}\">{}</a></li>",
                       Slug(), Slug(), i, Title());
    }
    p += "</ul></nav>\n<form action=\"/search\"><input type=\"search\" name=\"q\" "
         "placeholder=\"Search&hellip;\"></form></header>\n";
  }

  // Writes the href and class attributes unquoted.
  void AppendRelatedLinks(std::string& p, uint32_t count) {
    p += "<section class=\"related\"><h2>Related</h2><div class=grid>";
    for (uint32_t i = 0; i < count; ++i) {
      // Links 0, 7, 14 and so on get rel="nofollow", and the others get an empty rel.
      p += fmt::format("<a href=https://www.example.com/{}/{} rel=\"{}\">{}</a>\n", Slug(), Slug(),
                       i % 7 == 0 ? "nofollow" : "", Title());
    }
    p += "</div></section>\n";
  }

  void AppendFooter(std::string& p) {
    p += "<footer class=\"site-footer\">";
    // Adds five columns of 20 links each, 100 links in total.
    for (int col = 0; col < 5; ++col) {
      p += fmt::format("<div class=\"col\"><h3>{}</h3><ul>", Title());
      for (int i = 0; i < 20; ++i) {
        p += fmt::format("<li><a href=\"/{}\">{}</a></li>", Slug(), Title());
      }
      p += "</ul></div>";
    }
    p += "<p>&copy; 2024 Example Store&trade; &middot; <a href=\"mailto:help@example.com\">Email"
         "</a> &middot; <a href=\"tel:+15550100\">Call</a></p></footer>\n";
  }

  void AppendStyle(std::string& p, size_t bytes) {
    p += "<style>\n";
    // Uses the same stop-after-crossing pattern as the state script. The counter i keeps class
    // names unique across rules.
    const size_t end = p.size() + bytes;
    int i = 0;
    while (p.size() < end) {
      // The colour is printed as six zero-padded hex digits, the margins range from 0 to 39 px,
      // and the breakpoint from 320 to 1519 px. The "\\201C" in the source emits a CSS escape with
      // a literal backslash.
      p += fmt::format(
          ".c{0} > a:hover, .c{0}::after {{ color: #{1:06x}; margin: {2}px {3}px; "
          "background: url(\"/img/bg{0}.png\") no-repeat; content: \"\\201C\"; }}\n"
          "@media (max-width: {4}px) {{ .c{0} {{ display: none; }} }}\n",
          i++, rng_() % 0xFFFFFF, rng_() % 40, rng_() % 40, 320 + rng_() % 1200);
    }
    p += "</style>\n";
  }

  void AppendJsonLd(std::string& p) {
    // The four closing braces emit the two that close the offer and product objects. The price
    // ranges from 0.99 to 499.99.
    p += fmt::format(
        "<script type=\"application/ld+json\">{{\"@context\":\"https://schema.org\","
        "\"@type\":\"Product\",\"name\":\"{}\",\"offers\":{{\"@type\":\"Offer\","
        "\"price\":\"{}.99\",\"priceCurrency\":\"EUR\"}}}}</script>\n",
        Title(), rng_() % 500);
  }

  // Minified-looking code with markup inside strings and comparisons.
  void AppendScript(std::string& p, size_t bytes) {
    p += "<script>\n";
    const size_t end = p.size() + bytes;
    int i = 0;
    while (p.size() < end) {
      // Each function puts markup and "<", ">" and "&&" comparisons in the code, and splits the
      // closing script tag as '</sc'+'ript>'. As a result, only the tag appended after the loop
      // ends the element.
      p += fmt::format(
          "function f{0}(a,b){{if(a<b&&b>0){{var s=\"<div class='x{0}'>\"+a+\"</div>\";"
          "document.getElementById('n{0}').innerHTML=s;}}return a<=b?'</sc'+'ript>':b;}}"
          "var d{0}={{k:{1},v:\"{2}\",u:'/api/v1/items?id={1}&lang=en'}};\n",
          i++, rng_() % 100000, Word());
    }
    p += "</script>\n";
  }

  // Shared by every helper, which is why call order affects output.
  std::mt19937 rng_;
};

// Pages from 20 KB to 300 KB.
inline std::vector<std::string> BuildSyntheticCorpus() {
  // All twelve pages come from one builder in sequence, so each page depends on the ones before
  // it. The corpus reproduces only when built whole, in this order.
  SyntheticPageBuilder builder(20240601);
  std::vector<std::string> pages;
  for (size_t kb : {20, 35, 50, 60, 80, 100, 120, 150, 180, 220, 260, 300}) {
    // For example, 20 becomes 20480 bytes.
    pages.push_back(builder.Build(kb * 1024));
  }
  return pages;
}

}  // namespace vantrel::bench
