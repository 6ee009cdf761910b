// The first-generation mode of the simulated scanner (first_gen.cpp): named
// blocks over the raw byte stream instead of frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvsim {

class Simulator;
struct YmodemFaults;

// True while the first-generation mode is on.
bool first_gen_on();
// The first-generation device sits in its boot loader (on) or in host link.
void first_gen_boot_prompt(bool on);
// Hands the host's bytes to the named-block machine again (after a transfer
// that took the raw byte stream for itself); does nothing when the mode is off.
void first_gen_resume(Simulator& sim);
// True while the device sits in its boot loader.
bool first_gen_boot_on();
// The boot loader's "go": back to named blocks.
void first_gen_leave_boot(Simulator& sim);

// The identity texts and check code of the first-generation device.
struct FirstGenIdentity {
  std::string hardware, host, firmware, code;
};
FirstGenIdentity first_gen_identity();

// The boot loader (first_gen_boot.cpp): a fresh prompt line, and the same
// after "UPGRAD" (where the USB switch applies); the host's bytes while it runs.
void boot_loader_enter();
void boot_loader_after_upgrade(Simulator& sim);
void boot_loader_bytes(Simulator& sim, const uint8_t* bytes, size_t n);

// The faults "xmodem fault" set for the next receptions (xmodem_receive.cpp).
const YmodemFaults& xmodem_next_faults();

}  // namespace kvsim
