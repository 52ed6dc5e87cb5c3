#pragma once
// Integration tests need real peers: node with the development gateway, the
// openssl command line. A missing one fails the test, never skips it; a
// developer without them runs the unit tests alone (`ctest -L unit`).

#include <gtest/gtest.h>

// Ends the test with a failure when `available` is false.
#define TOLMIRA_REQUIRE_PEER(available, reason) \
  do {                                          \
    if (!(available)) FAIL() << (reason);       \
  } while (false)
