#pragma once
// Integration tests need real peers: node with the development gateway, the
// openssl command line. A missing one fails the test; only a developer who
// says so explicitly (TOLMIRA_ALLOW_MISSING_TEST_PEERS=1, which CI never
// sets) gets a skip instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tolmira::integration {

inline bool missingPeersAllowed() {
  const char* allowed = std::getenv("TOLMIRA_ALLOW_MISSING_TEST_PEERS");
  return allowed != nullptr && std::strcmp(allowed, "1") == 0;
}

}  // namespace tolmira::integration

// Ends the test when `available` is false: a failure, or a skip when missing
// peers were explicitly allowed.
#define TOLMIRA_REQUIRE_PEER(available, reason)                                          \
  do {                                                                                   \
    if (!(available)) {                                                                  \
      if (::tolmira::integration::missingPeersAllowed()) GTEST_SKIP() << (reason);       \
      FAIL() << (reason) << " (set TOLMIRA_ALLOW_MISSING_TEST_PEERS=1 to skip instead)"; \
    }                                                                                    \
  } while (false)
