// A serial layer for the first-generation library's fuzz targets: it plays a
// scanner from a script instead of a port (scripted_line.h; an empty chunk
// echoes the bytes written, so a reply and the echoes before it come as one
// chunk). A peer (SerialPeer) may take the script's place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::fuzz {

// Sets the script (copied), takes any peer off the line and closes the port.
void set_serial_script(const uint8_t* data, size_t size);

// A scanner that answers what it is sent instead of a script: each write is
// handed to it, and what it appends to `said` goes into the receive ring.
class SerialPeer {
 public:
  virtual ~SerialPeer() = default;
  virtual void written(const uint8_t* bytes, size_t length, std::vector<uint8_t>& said) = 0;
};
// Puts `peer` (nullptr: the script again) on the line and closes the port.
void set_serial_peer(SerialPeer* peer);

}  // namespace kv::fuzz
