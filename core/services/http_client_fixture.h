#pragma once
// What the HTTP client's tests share: short time-outs and a loopback server per test.
#include <gtest/gtest.h>

#include <chrono>

#include "core/services/http_client.h"
#include "testing/http_server.h"

inline oskelu::core::HttpOptions fast() {
  oskelu::core::HttpOptions o;
  o.connectTimeout = std::chrono::seconds(2);
  o.receiveTimeout = std::chrono::seconds(2);
  return o;
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listen()); }
  testing_support::HttpServer server;
};
