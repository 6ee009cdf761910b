// The first-generation mode of the simulated scanner (first_gen.cpp): named
// blocks over the raw byte stream instead of frames.
#pragma once

namespace kvsim {

class Simulator;

// True while the first-generation mode is on.
bool first_gen_on();
// The first-generation device sits in its boot loader (on) or in host link.
void first_gen_boot_prompt(bool on);
// Hands the host's bytes to the named-block machine again (after a transfer
// that took the raw byte stream for itself); does nothing when the mode is off.
void first_gen_resume(Simulator& sim);

}  // namespace kvsim
