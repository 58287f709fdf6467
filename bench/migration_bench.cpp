// Migration mapping on two generated crawls with a known true mapping: an
// old site and its rebuild where pages keep their path, move to another
// section, get a renamed slug, keep their content under an unrelated URL,
// keep only a similar title, or are removed, next to pages that are new.
// Reports the precision and recall of the rules written (confidence 0.5 or
// more), the rules per method, the time of one mapping and the process's
// peak resident memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/migration_mapper.h"

namespace {

using vantrel::db::CrawlNode;

struct Sites {
  std::vector<CrawlNode> old_nodes;
  std::vector<CrawlNode> new_nodes;
  std::unordered_map<std::string, std::string> truth;  // old URL -> new URL; removed pages absent
};

std::vector<std::string> Vocabulary(size_t n) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "zi", "pa",
                                     "do", "fe", "gu", "hi", "jo", "bre", "str", "an", "el", "or"};
  std::vector<std::string> words;
  for (size_t i = 0; words.size() < n; ++i) {
    std::string w;
    for (size_t k = i, parts = 0; parts < 3; k /= 20, ++parts) w += kSyllables[k % 20];
    words.push_back(w);
  }
  return words;
}

Sites Generate(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const auto words = Vocabulary(4000);
  const std::vector<std::string> old_sections = {"blog", "products", "docs", "help", "news", "shop"};
  const std::vector<std::string> new_sections = {"articles", "catalog", "documentation", "support", "press", "store"};
  auto pick = [&] { return words[rng() % words.size()]; };
  auto join = [](const std::vector<std::string>& parts, const char* sep) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
    return s;
  };
  auto node = [](std::string url, std::string title, std::string hash, uint64_t simhash) {
    CrawlNode c;
    c.URL = c.NormalizedURL = std::move(url);
    c.StatusCode = 200;
    c.Title = std::move(title);
    c.ContentHash = std::move(hash);
    c.SimHash = static_cast<int64_t>(simhash);
    return c;
  };
  auto flip = [&](uint64_t fp, int bits) {
    for (int b = 0; b < bits; ++b) fp ^= uint64_t{1} << (rng() % 64);
    return fp;
  };

  Sites s;
  for (size_t i = 0; i < n; ++i) {
    const size_t section = rng() % old_sections.size();
    std::vector<std::string> slug(3 + rng() % 3);
    for (auto& w : slug) w = pick();
    std::vector<std::string> title_words = slug;
    title_words.push_back(pick());
    const std::string title = join(title_words, " ") + " | Shop";
    const std::string path = "/" + old_sections[section] + "/" + join(slug, "-");
    const std::string hash = "c" + std::to_string(i);
    const uint64_t fp = rng();
    s.old_nodes.push_back(node("https://old.test" + path, title, hash, fp));
    const std::string& old_url = s.old_nodes.back().NormalizedURL;

    const int kind = static_cast<int>(rng() % 100);
    std::string new_url;
    if (kind < 40) {  // kept in place
      s.new_nodes.push_back(node("https://new.test" + path, title, hash, fp));
    } else if (kind < 55) {  // section moved, template changed a little
      s.new_nodes.push_back(node("https://new.test/" + new_sections[section] + "/" + join(slug, "-"), title,
                                 hash + "m", flip(fp, 2)));
    } else if (kind < 70) {  // slug renamed, content rewritten
      auto renamed = slug;
      renamed[rng() % renamed.size()] = pick();
      s.new_nodes.push_back(node("https://new.test/" + old_sections[section] + "/" + join(renamed, "-"), title,
                                 hash + "r", rng()));
    } else if (kind < 80) {  // same content under an unrelated URL
      s.new_nodes.push_back(node("https://new.test/p/" + std::to_string(rng() % 1000000000), title, hash, fp));
    } else if (kind < 90) {  // removed
      continue;
    } else {  // unrelated URL, new content, similar title
      auto retitled = title_words;
      retitled[rng() % retitled.size()] = pick();
      s.new_nodes.push_back(node("https://new.test/p/" + std::to_string(rng() % 1000000000),
                                 join(retitled, " ") + " | Shop", hash + "t", rng()));
    }
    s.truth[old_url] = s.new_nodes.back().NormalizedURL;
  }
  // Pages only the new site has.
  while (s.new_nodes.size() < n) {
    std::vector<std::string> slug(3 + rng() % 3);
    for (auto& w : slug) w = pick();
    s.new_nodes.push_back(node("https://new.test/" + new_sections[rng() % new_sections.size()] + "/" + join(slug, "-"),
                               join(slug, " ") + " " + pick() + " | Shop", "n" + std::to_string(s.new_nodes.size()),
                               rng()));
  }
  std::shuffle(s.new_nodes.begin(), s.new_nodes.end(), rng);
  return s;
}

double PeakRSSMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void BM_MapMigrationRedirects(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const Sites sites = Generate(n, 42);
  vantrel::analysis::MigrationMapResult result;
  for (auto _ : state) {
    result = vantrel::analysis::MapMigrationRedirects("old", "new", sites.old_nodes, sites.new_nodes);
    benchmark::DoNotOptimize(result);
  }
  size_t correct = 0;
  std::map<std::string, std::pair<size_t, size_t>> by_method;  // rules, correct
  for (const auto& rule : result.Rules) {
    auto it = sites.truth.find(rule.SourceURL);
    const bool ok = it != sites.truth.end() && it->second == rule.TargetURL;
    correct += ok ? 1 : 0;
    auto& m = by_method[rule.MatchMethod];
    ++m.first;
    m.second += ok ? 1 : 0;
  }
  state.counters["rules"] = static_cast<double>(result.Rules.size());
  state.counters["precision"] = result.Rules.empty() ? 0 : static_cast<double>(correct) / result.Rules.size();
  state.counters["recall"] = static_cast<double>(correct) / static_cast<double>(sites.truth.size());
  state.counters["peak_rss_MiB"] = PeakRSSMiB();
  for (const auto& [method, counts] : by_method) {
    state.counters[method + "_rules"] = static_cast<double>(counts.first);
    state.counters[method + "_precision"] = static_cast<double>(counts.second) / counts.first;
  }
}
BENCHMARK(BM_MapMigrationRedirects)->Arg(20'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
