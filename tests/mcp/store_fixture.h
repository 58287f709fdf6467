// A real crawl store in a temporary directory for each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "db/sqlite_store.h"
#include "support/fixture_server.h"

namespace vantrel::mcp {

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = db::NewSQLiteStore(dir_.File("v.db"));
    ASSERT_TRUE(store) << store.error().Message();
    store_ = std::move(*store);
  }

  testing::TempDir dir_;
  std::unique_ptr<db::Store> store_;
};

}  // namespace vantrel::mcp
