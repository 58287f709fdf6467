// The web service for the benchmarks that call it over HTTP: run in this
// process on 127.0.0.1 at a free port over a store in a temporary
// directory (removed at the end), with visitors' fetches allowed to reach
// loopback sites. Also the latency figures those benchmarks print.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/http_client.h"
#include "core/json.h"
#include "db/sqlite_store.h"
#include "web/web.h"

namespace vantrel::bench {

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

inline double Millis(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// POSTs `body` as JSON to the path on 127.0.0.1:port; the answer's status,
// 0 when none arrived.
inline int PostJSON(core::HttpClient& client, int port, std::string_view path, const core::Json& body) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = "http://127.0.0.1:" + std::to_string(port) + std::string(path);
  req.body = body.dump();
  req.headers.Add("Content-Type", "application/json");
  auto r = client.Do(core::Context::Background(), req);
  return r ? r->status_code : 0;
}

class LoopbackService {
 public:
  // `tune` may change the configuration (limits) before the server starts.
  explicit LoopbackService(const std::function<void(web::WebServerConfig&)>& tune) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantrel_bench_XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    auto opened = db::NewSQLiteStore(dir_ + "/bench.db");
    if (!opened) throw std::runtime_error(opened.error().Message());
    store_ = std::move(*opened);
    config_.Port = 0;
    config_.BindAddress = "127.0.0.1";
    config_.WebDir = dir_ + "/web";
    config_.DownloadsDir = dir_ + "/downloads";
    config_.AllowPrivateTargets = true;  // the site is on loopback
    tune(config_);
    std::promise<int> port;
    auto got = port.get_future();
    config_.OnListening = [&port](int p) { port.set_value(p); };
    auto [ctx, stop] = core::WithCancel(core::Context::Background());
    stop_ = stop;
    server_ = std::thread([this, ctx = ctx] { (void)web::StartWebServer(ctx, config_, store_.get()); });
    port_ = got.get();
  }
  ~LoopbackService() {
    stop_();
    server_.join();
    (void)store_->Close();
    std::filesystem::remove_all(dir_);
  }
  int Port() const { return port_; }

 private:
  std::string dir_;
  std::unique_ptr<db::Store> store_;
  web::WebServerConfig config_;
  core::CancelFunc stop_;
  std::thread server_;
  int port_ = 0;
};

}  // namespace vantrel::bench
