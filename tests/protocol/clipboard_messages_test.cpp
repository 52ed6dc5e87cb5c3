#include "app/protocol/clipboard_messages.h"

#include <gtest/gtest.h>

#include "protocol_error.h"

namespace tolmira::protocol::testing {
namespace {

using Json = protocol::Json;

const std::string kRequestId = "0123456789abcdefABCDEF_-ghijklmn";

TEST(ClipboardMessagesTest, RequestsNeedAValidIdAndTypedMembers) {
  EXPECT_EQ(outcomeOf([] { readClipboardRead({{"id", kRequestId}, {"copy_selection", false}}); }), kSucceeded);
  EXPECT_EQ(outcomeOf([] {
              readClipboardRead({{"id", kRequestId}, {"copy_selection", "true"}});
            }),
            "invalid clipboard read request");
  EXPECT_EQ(outcomeOf([] { readClipboardRead({{"id", kRequestId}}); }), "invalid clipboard read request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardRead({{"id", "0123456789abcdefABCDEF+-ghijklmn"}, {"copy_selection", true}});
            }),
            "invalid clipboard read request");

  const std::string limit(65536, 'x');
  EXPECT_EQ(outcomeOf([&] { readClipboardWrite({{"id", kRequestId}, {"text", limit}, {"paste", true}}); }), kSucceeded);
  EXPECT_EQ(outcomeOf([&] {
              readClipboardWrite({{"id", kRequestId}, {"text", limit + "x"}, {"paste", true}});
            }),
            "invalid clipboard write request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardWrite({{"id", kRequestId}, {"text", "t"}});
            }),
            "invalid clipboard write request");
  EXPECT_EQ(outcomeOf([] {
              readClipboardWrite({{"id", kRequestId.substr(1)}, {"text", "t"}, {"paste", false}});
            }),
            "invalid clipboard write request");
}

TEST(ClipboardMessagesTest, ResultsMustBeConsistent) {
  struct Case {
    std::string id;
    bool ok;
    std::string code;
    std::string outcome;
  };
  for (const Case& c : {Case{kRequestId, true, "ok", kSucceeded}, Case{kRequestId, false, "too_large", kSucceeded},
                        Case{kRequestId, false, "ok", "clipboard result is invalid"},
                        Case{kRequestId, true, "unavailable", "clipboard result is invalid"},
                        Case{kRequestId, false, "failed", "clipboard result is invalid"},
                        Case{"short", true, "ok", "clipboard result is invalid"}})
    EXPECT_EQ(outcomeOf([&] { clipboardResultPayload(c.id, c.ok, c.code); }), c.outcome) << c.code << " " << c.ok;
}

}  // namespace
}  // namespace tolmira::protocol::testing
