// The simple frame: a second-generation command frame sent without byte
// stuffing, used to put a scanner into host-link mode.
//   7E c1 c2 c3 00 00 n data... check 7E
// The check is the XOR of the bytes from c1 to the last data byte. Replies
// come back stuffed (5C followed by 00..05) and are unstuffed on reading.
// Neither exchange empties the receive ring first.
#pragma once
#include <cstdint>

namespace kv::scanvira {

constexpr int kSimpleFrameMaxData = 23;

// Sends a simple frame and reads a data reply (7E 17 ...) into the block
// buffer. Returns the unstuffed data length, or
//   -1 arguments the frame cannot carry (nothing is sent)
//   -2 a reply byte missing, or more than the block buffer holds
//   -3 first byte not 7E   -4 second byte not 17   -5 check wrong
// The reply's check is taken with or without its two length bytes.
int SendSimpleFrame(uint8_t c1, uint8_t c2, uint8_t c3, const uint8_t* data, int length);
// Sends a simple frame and reads an acknowledgement 7E 0F 00 00. Returns the
// number of frame bytes sent, or -1 (as above), -2 a reply byte missing,
// -3 not 7E, -4 not 0F, -5 third byte not 0, -6 fourth byte not 0.
int ReadSimpleReply(uint8_t c1, uint8_t c2, uint8_t c3, const uint8_t* data, int length);

}  // namespace kv::scanvira
