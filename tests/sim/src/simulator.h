// The simulated scanner: one event loop over the pseudo-terminal, the control
// channel and the timers. Single-threaded; nothing here busy-waits.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control.h"
#include "device_state.h"
#include "faults.h"
#include "frame_log.h"
#include "output_queue.h"
#include "pty_port.h"
#include "wire/frame_reader.h"

namespace kvsim {

struct Options {
  std::string port_dir;
  int port = 0;
  std::string log_path;
  std::string control_path;  // Unix-domain socket, "" = none
  bool control_stdin = false;
  uint32_t pace_baud = 0;
  double clock_scale = 1.0;
  bool verbose = false;
  std::vector<std::string> startup_commands;  // control lines run before the port appears
};

class Simulator {
 public:
  using RawHook = std::function<void(Simulator&, const uint8_t*, size_t)>;
  using TimerFn = std::function<void(Simulator&)>;

  explicit Simulator(Options opt);
  ~Simulator();

  // Sets up the port and control channel, runs until stopped. Exit code.
  int run();
  void request_stop() { stop_ = true; }

  // ---- for handlers and control commands ----
  DeviceState& state() { return state_; }
  Faults& faults() { return faults_; }
  FrameLog& log() { return log_; }
  const Options& options() const { return opt_; }

  // Sends a frame now, outside the fault switches.
  void send_frame(const wire::Frame& f, bool corrupt_check = false);
  // Sends bytes now, unframed (logged with tag "s").
  void send_bytes(const std::vector<uint8_t>& bytes);
  // Same, logged with `tag` when it starts to go out (nullptr: not logged).
  void send_bytes(const std::vector<uint8_t>& bytes, const char* tag);
  // Answers a host frame: the fault switches apply.
  void answer(const std::vector<wire::Frame>& replies);

  void set_raw_hook(RawHook hook);
  void clear_raw_hook();
  uint64_t add_timer(uint32_t virtual_ms, TimerFn fn);
  void cancel_timer(uint64_t id);

  // The baud rate the host has set on the line; 0 when it cannot be read.
  uint32_t line_rate() const;

  // Real nanoseconds that `ms` virtual milliseconds take (KESTRAVON_CLOCK_SCALE).
  uint64_t real_ns(uint32_t virtual_ms) const;

  // Runs one control line; data lines and the final line go to `out`.
  void run_control_line(const std::string& line, std::vector<std::string>& out);

 private:
  struct Client {
    int in_fd = -1;
    int out_fd = -1;
    std::string in;
    std::string out;
    bool waiting = false;  // a wait-host-frames is pending
    uint64_t wait_count = 0;
    uint64_t wait_deadline_ns = 0;
    bool closed = false;
    bool is_stdin = false;
  };

  bool setup(std::string& error);
  void loop();
  void on_master_readable();
  // Hands the host's bytes that have crossed the (paced) line to the frame
  // reader, or all of them to a raw hook, which times the line itself.
  void deliver_input();
  void on_host_frame(const wire::Frame& f);
  // Queues bytes for the host; `log` holds the log lines written when they start to go out.
  void enqueue(std::vector<uint8_t> bytes, std::vector<std::pair<std::string, std::vector<uint8_t>>> log,
               uint64_t due_ns, uint64_t pause_ns);
  void pump_output();
  void run_timers();
  void accept_client();
  void read_client(Client& c);
  void process_client_lines(Client& c);
  // Answers the waits that are over by `now` (default: the time of the call).
  void check_waiters(uint64_t now = 0);
  void flush_client(Client& c);

  Options opt_;
  DeviceState state_;
  Faults faults_;
  FrameLog log_;
  OutputQueue out_;
  InputQueue in_;
  PtyPort pty_;
  wire::FrameReader reader_;
  RawHook raw_hook_;
  std::map<uint64_t, std::pair<uint64_t, TimerFn>> timers_;  // id -> (due, fn)
  uint64_t next_timer_id_ = 1;
  std::vector<std::unique_ptr<Client>> clients_;
  int listen_fd_ = -1;
  int signal_fd_ = -1;
  bool output_blocked_ = false;
  bool stop_ = false;
};

}  // namespace kvsim
