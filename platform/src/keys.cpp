// The process-wide key sink, the default sink that drops keys, and the test recorder.
#include "platform/keys.h"

#include <atomic>
#include <cstdio>

namespace kv::keys {

namespace {

// No display to type into: keys are dropped, with one warning per process.
class DroppingSink : public KeySink {
 public:
  void key(uint8_t, bool) override {
    if (!warned_.exchange(true))
      std::fprintf(stderr, "kestravon: keyboard emulation has no key sink here; keystrokes are dropped\n");
  }
  uint16_t key_state(uint8_t) override { return 0; }

 private:
  std::atomic<bool> warned_{false};
};

std::mutex g_sink_lock;

std::shared_ptr<KeySink>& current() {
  static auto* sink = new std::shared_ptr<KeySink>(std::make_shared<DroppingSink>());
  return *sink;
}

}  // namespace

void set_key_sink(std::shared_ptr<KeySink> sink) {
  std::lock_guard<std::mutex> lock(g_sink_lock);
  current() = sink ? std::move(sink) : std::make_shared<DroppingSink>();
}

std::shared_ptr<KeySink> key_sink() {
  std::lock_guard<std::mutex> lock(g_sink_lock);
  return current();
}

void key_event(uint8_t vk, bool down) { key_sink()->key(vk, down); }

uint16_t key_state(uint8_t vk) { return key_sink()->key_state(vk); }

void RecorderKeySink::key(uint8_t vk, bool down) {
  std::lock_guard<std::mutex> lock(m_);
  events_.push_back({vk, down});
  if (vk == VK_CAPITAL) {
    if (down && !caps_held_) caps_on_ = !caps_on_;
    caps_held_ = down;
  }
}

uint16_t RecorderKeySink::key_state(uint8_t vk) {
  std::lock_guard<std::mutex> lock(m_);
  if (vk != VK_CAPITAL) return 0;
  return static_cast<uint16_t>((caps_on_ ? kKeyToggled : 0) | (caps_held_ ? kKeyDown : 0));
}

std::vector<RecorderKeySink::Event> RecorderKeySink::events() const {
  std::lock_guard<std::mutex> lock(m_);
  return events_;
}

void RecorderKeySink::clear() {
  std::lock_guard<std::mutex> lock(m_);
  events_.clear();
}

bool RecorderKeySink::caps_lock_on() const {
  std::lock_guard<std::mutex> lock(m_);
  return caps_on_;
}

}  // namespace kv::keys
