// Named-block exchanges with a first-generation scanner in host-link mode.
// On the wire: a 6-letter name, a 16-bit length (high byte first), the data
// and a 16-bit sum of the data (high byte first, wrapping). The host sends the
// 8 header bytes one at a time and waits for each byte's echo; data and sum
// are not echoed. Every exchange empties the receive ring first.
//
// Results: the data length (0 or more), or
//   -1 a header echo missing or wrong (nothing more is sent)
//   -2 reply length missing (WriteBlockAck: no 0x06)
//   -3 a reply data byte missing, or a length beyond the block buffer
//   -4 reply sum missing
//   -5 reply sum wrong
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::scanvira {

// The one block buffer: the data of the last block read (or reply received)
// and of the block to be written. Callers fill it before a write and copy
// out of it after a read.
constexpr size_t kBlockBufferSize = 9840;
uint8_t* BlockBuffer();

// Reads the named block (a read request sends length 0) into the block
// buffer. Each header echo may take scale x 5 ms.
int ReadBlock(const char* name, int scale);
// Sends the first `length` bytes of the block buffer as the named block and
// reads the scanner's reply block into the buffer; the reply's length.
int WriteBlock(const char* name, int length);
// Sends the first `length` bytes of the block buffer and waits up to 2502 ms
// for 0x06; `length` on success. Pace 1 writes each data byte on its own,
// any other pace goes through WritePaced. Each header echo may take
// length x 5 ms.
int WriteBlockAck(const char* name, int length, int pace);
// Collects bytes and writes them 32 at a time (or at `last`), pausing 3 ms
// after each write.
void WritePaced(uint8_t byte, bool last);
// The master-default request: WriteBlock("DFTMAS", 0).
int SendDftmas();

}  // namespace kv::scanvira
