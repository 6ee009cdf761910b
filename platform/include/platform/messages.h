// Window messages without windows: a registry of message targets that any
// thread may post to (queued, returns at once) or send to (returns once the
// target has handled the message).
//
// A target is named by an intptr_t, the stand-in for a window handle; 0 and
// -1 name no target. GUI programs register a target backed by their event
// loop; library threads only post or send. QueuedTarget is a target owned by
// one thread that pumps its queue; RecorderTarget (for tests) handles every
// message at once on the thread that delivers it and keeps a record.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv {
class Event;
}

namespace kv::messages {

using Target = intptr_t;
constexpr Target kNoTarget = 0;

// Message ids of the scanner protocol library.
constexpr uint32_t WM_DECODE_BYTE = 0x410;  // posted: wparam the byte, lparam 0
constexpr uint32_t WM_DECODE_DATA = 0x411;  // sent: wparam the buffer address, lparam the byte count
constexpr uint32_t WM_IMAGE_READY = 0x412;

struct Message {
  uint32_t id = 0;
  intptr_t wparam = 0;
  intptr_t lparam = 0;
};

// The receiving side of a target.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Queues the message; false when the target refuses it.
  virtual bool post(const Message& m) = 0;
  // Handles the message and returns the handler's result; the caller waits.
  // A wait that is abandoned (the calling kv::Thread was asked to stop)
  // returns 0 and the message is never handled.
  virtual intptr_t send(const Message& m) = 0;
};

// Registers a target; returns its name (never 0 or -1).
Target register_target(std::shared_ptr<MessageTarget> target);
// Removes a target; later posts and sends to its name fail.
void unregister_target(Target t);
// True when `t` names a registered target.
bool is_target(Target t);

// Posts to a target; false when `t` names none or the target refused.
bool post_message(Target t, uint32_t id, intptr_t wparam, intptr_t lparam);
// Sends to a target and waits; 0 when `t` names none.
intptr_t send_message(Target t, uint32_t id, intptr_t wparam, intptr_t lparam);

// A target owned by the thread that creates it. Posts and sends from other
// threads are queued until the owner calls pump(); a send waits for that.
// A send from the owner's own thread calls the handler directly.
class QueuedTarget : public MessageTarget, public std::enable_shared_from_this<QueuedTarget> {
 public:
  using Handler = std::function<intptr_t(const Message&)>;
  explicit QueuedTarget(Handler handler);
  ~QueuedTarget() override;

  bool post(const Message& m) override;
  intptr_t send(const Message& m) override;

  // Owner's thread: handles every queued message; waits up to `timeout_ms`
  // (virtual ms) for the first one. Returns the number handled.
  size_t pump(uint32_t timeout_ms = 0);

 private:
  struct Pending;
  Handler handler_;
  std::thread::id owner_;
  std::mutex m_;
  std::deque<std::shared_ptr<Pending>> queue_;
  std::unique_ptr<kv::Event> arrived_;  // auto-reset: the queue got a message
};

// Test target: handles every message at once on the delivering thread,
// calls an optional hook (there the test may copy a sent buffer) and keeps
// a record of what came.
class RecorderTarget : public MessageTarget {
 public:
  struct Entry {
    Message msg;
    bool sent = false;          // false: posted
    uint64_t ms = 0;            // kv::clock::now_ms() on arrival
    std::thread::id thread;     // the delivering thread
    std::vector<uint8_t> data;  // WM_DECODE_DATA: copy of the buffer
  };
  using Hook = std::function<intptr_t(const Message&, bool sent)>;

  explicit RecorderTarget(Hook hook = nullptr);
  bool post(const Message& m) override;
  intptr_t send(const Message& m) override;

  std::vector<Entry> entries() const;
  size_t count(uint32_t id) const;
  void clear();

 private:
  void record(const Message& m, bool sent);
  Hook hook_;
  mutable std::mutex m_;
  std::vector<Entry> entries_;
};

}  // namespace kv::messages
