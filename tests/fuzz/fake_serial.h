// A serial layer for the first-generation library's fuzz targets: it plays a
// scanner from a script instead of a port. The script is a run of chunks
// (fuzz_support.h: Input::chunk). A write that finds nothing unread puts the
// next chunk in the receive ring (an empty chunk echoes the bytes written);
// a read takes the oldest unread byte, or answers at once that none came. So a chunk is what the scanner says before
// it falls quiet: a reply and the echoes before it come as one chunk. A
// peer (SerialPeer) may take the script's place.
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
