#include "app/services/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "app/services/read_only_file.h"
#include "engine/async/delay.h"

namespace tolmira {
namespace {

// Large reads keep the hashing close to the speed of the SHA instructions;
// small ones spend their time in system calls.
constexpr std::size_t kReadBufferBytes = 1 << 20;

}  // namespace

struct Sha256Hasher::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256Hasher::Sha256Hasher() : context_(std::make_unique<Context>()) {
  if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::update(std::span<const std::uint8_t> data) {
  if (EVP_DigestUpdate(context_->ctx, data.data(), data.size()) != 1) throw std::runtime_error("SHA-256 update failed");
}

std::string Sha256Hasher::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->ctx, digest, &length) != 1) throw std::runtime_error("SHA-256 finish failed");
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 15];
  }
  return hex;
}

std::string sha256HexOfFile(const std::string& path) {
  ReadOnlyFile file(path);
  Sha256Hasher hasher;
  std::vector<std::uint8_t> buffer(kReadBufferBytes);
  while (const std::size_t n = file.read(buffer)) hasher.update(std::span(buffer).first(n));
  return hasher.finishHex();
}

engine::Task<std::string> sha256HexOfFileInSlices(engine::Scheduler& scheduler, std::string path,
                                                  std::size_t sliceBytes,
                                                  std::function<void(std::int64_t hashed)> onSlice) {
  ReadOnlyFile file(path);
  Sha256Hasher hasher;
  std::vector<std::uint8_t> buffer(kReadBufferBytes);
  std::int64_t hashed = 0;
  for (std::size_t inSlice = 0;;) {
    const std::size_t n = file.read(buffer);
    if (n == 0) break;
    hasher.update(std::span(buffer).first(n));
    hashed += static_cast<std::int64_t>(n);
    inSlice += n;
    if (inSlice >= sliceBytes) {
      inSlice = 0;
      if (onSlice) onSlice(hashed);
      co_await engine::delay(scheduler, engine::Micros(0));
    }
  }
  if (onSlice) onSlice(hashed);
  co_return hasher.finishHex();
}

}  // namespace tolmira
