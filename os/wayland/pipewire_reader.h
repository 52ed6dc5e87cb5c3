#pragma once
// Reads a PipeWire video stream — a compositor's screen cast — into a picture
// mailbox, on PipeWire's own thread. Buffers come in shared memory, in one of
// the common 32-bit layouts; the compositor's damage areas are used when it
// sends them, and buffers that carry no new picture are skipped.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "os/wayland/picture_mailbox.h"

namespace tolmira::os::wayland {

class PipeWireReader {
 public:
  // The stream ended by itself (the compositor stopped the cast, PipeWire
  // went away): called once, on PipeWire's thread, never after destruction.
  using OnEnd = std::function<void(const std::string& reason)>;

  // Connects to node `node` of the PipeWire daemon at `remoteFd` (a socket
  // from a portal; the reader keeps its own copy) or, when `remoteFd` is
  // negative, of the user's own daemon. The mailbox outlives the reader.
  static std::variant<std::unique_ptr<PipeWireReader>, std::string> open(int remoteFd, std::uint32_t node,
                                                                         PictureMailbox& mailbox, OnEnd onEnd);

  // Disconnects and stops PipeWire's thread; no call to the mailbox or to
  // OnEnd follows.
  virtual ~PipeWireReader() = default;

 protected:
  PipeWireReader() = default;
};

}  // namespace tolmira::os::wayland
