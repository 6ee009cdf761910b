// One clock for every sleep, tick and time-out in the suite.
//
// Times are "virtual milliseconds". Normally they are real milliseconds; the
// setting KESTRAVON_CLOCK_SCALE (a number >= 1, default 1) makes virtual time
// run that many times faster than real time, so tests can run the long fixed
// time-outs of the protocols quickly. Nothing else in the project may call
// std::this_thread::sleep_for, usleep, or read a real-time clock for time-outs.
#pragma once
#include <chrono>
#include <cstdint>

namespace kv::clock {

// Milliseconds since an arbitrary start, 32 bits, wrapping like a Windows tick count.
uint32_t tick();

// Monotonic virtual milliseconds, 64 bits (never wraps).
uint64_t now_ms();

// Sleeps `ms` virtual milliseconds. Returns false early when the calling
// kv::Thread has been asked to stop (see thread.h), true otherwise.
bool sleep(uint32_t ms);

// The real steady_clock time point `ms` virtual milliseconds from now, for
// waits that something else may end (events, ports, sockets). A sped-up clock
// never makes such a wait shorter than the peer floor, so a busy machine's
// scheduling delay is not taken for a silent peer.
std::chrono::steady_clock::time_point deadline(uint32_t ms);

// Real milliseconds that `ms` virtual milliseconds take (rounded up, >= 1 when ms > 0).
uint32_t to_real_ms(uint32_t ms);

// Current scale; set_scale is for tests (the environment setting is read once).
double scale();
void set_scale(double s);

// Real milliseconds a wait that ends on another party's answer lasts at least
// (or its whole virtual length when that is shorter), however fast the clock
// runs. KESTRAVON_CLOCK_PEER_FLOOR sets it (default 0); tests that talk to a
// real-time peer raise it. Plain sleeps are not affected.
uint32_t peer_floor();
void set_peer_floor(uint32_t real_ms);

// For tests: `hook` hears, on the calling thread, the virtual length of every
// sleep (sleep true) and of every wait that another party may end (a
// deadline's length, sleep false) before it starts, so that a test can see
// which fixed pause or time-out a call chose without timing it. Null: none.
using WaitHook = void (*)(uint32_t ms, bool sleep);
void set_wait_hook(WaitHook hook);

}  // namespace kv::clock
