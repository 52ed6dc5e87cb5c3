// Feeds arbitrary payloads to the readers of the file messages and of the
// small session messages. An accepted offer names a file that can be saved
// under its own name.

#include "app/protocol/file_id.h"
#include "app/protocol/file_messages.h"
#include "app/protocol/session_messages.h"
#include "payload_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolmira;
  const auto payload = fuzzing::parsedPayload(data, size);
  if (!payload) return 0;
  fuzzing::accepts([&] {
    const auto offer = protocol::readFileOffer(*payload);
    if (!protocol::isValidFileId(offer.id) || !protocol::isAcceptableIncomingFileName(offer.name) ||
        !protocol::isSha256Hex(offer.sha256) || offer.size < 1)
      __builtin_trap();
  });
  fuzzing::accepts([&] { protocol::readFileCompletion(*payload); });
  fuzzing::accepts([&] { protocol::readFileCancellation(*payload); });
  protocol::fileAnswerId(*payload);
  protocol::readChatText(*payload);
  protocol::readStatusText(*payload);
  if (const auto sequence = protocol::readAcknowledgedSequence(*payload); sequence && *sequence < 0) __builtin_trap();
  return 0;
}
