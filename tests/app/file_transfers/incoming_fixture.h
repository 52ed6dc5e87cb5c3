#pragma once
// Helpers for files the technician sends: offers and chunks as the relay
// client hands them over.

#include <string>
#include <vector>

#include "transfer_fixture.h"

namespace tolmira::testing {

inline const std::string kIdA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
inline const std::string kIdB = "b-b_bbbbbbbbbbbbbbbbbbbbbbbbbbbb";

inline protocol::Json offerPayload(const std::string& id, const std::string& name, std::int64_t size,
                                   const std::string& sha256) {
  return protocol::Json({{"id", id}, {"name", name}, {"size", size}, {"sha256", sha256}});
}

class IncomingTransferFixture : public TransferFixture {
 protected:
  // Offers `bytes` under `id` and accepts them into `destination`.
  void offerAndAccept(const std::string& id, const std::vector<std::uint8_t>& bytes, const std::string& destination,
                      const std::string& name = "report.pdf") {
    transfers->handleOffer(offerPayload(id, name, std::int64_t(bytes.size()), sha256Hex(bytes)));
    ASSERT_EQ(outcome(transfers->acceptFile(id, destination)), "");
  }

  // Delivers bytes [from, from + count) of `bytes` as one chunk at `offset`.
  std::string chunk(const std::string& id, std::uint64_t offset, std::span<const std::uint8_t> data) {
    return outcome(transfers->handleChunk(protocol::IncomingFileChunk{++sequence, id, offset, data}));
  }

  // Delivers all of `bytes` in chunks of at most 65536.
  void deliver(const std::string& id, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += 65536) {
      const std::size_t length = std::min<std::size_t>(65536, bytes.size() - offset);
      ASSERT_EQ(chunk(id, offset, std::span(bytes).subspan(offset, length)), "");
    }
  }

  std::string complete(const protocol::Json& payload) { return outcome(transfers->handleComplete(payload)); }

  std::string complete(const std::string& id, const std::vector<std::uint8_t>& bytes) {
    return complete(protocol::Json({{"id", id}, {"size", bytes.size()}, {"sha256", sha256Hex(bytes)}}));
  }

  std::int64_t sequence = 0;
};

}  // namespace tolmira::testing
