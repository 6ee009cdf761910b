// The process-wide key sink, the default sink (the X display or nothing), and the test recorder.
#include "platform/keys.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "keys_xtest.h"

namespace kv::keys {

namespace {

// Types on the X display when one can be opened at the first key; with no
// display, keys are dropped, with one warning per process.
class DefaultSink : public KeySink {
 public:
  void key(uint8_t vk, bool down) override {
    if (KeySink* x = desktop()) return x->key(vk, down);
    if (!warned_.exchange(true))
      std::fprintf(stderr, "kestravon: keyboard emulation has no key sink here (%s); keystrokes are dropped\n",
                   why_.c_str());
  }
  uint16_t key_state(uint8_t vk) override {
    KeySink* x = desktop();
    return x ? x->key_state(vk) : 0;
  }

 private:
  KeySink* desktop() {
    std::call_once(tried_, [this] { x_ = open_xtest_key_sink(&why_); });
    return x_.get();
  }

  std::once_flag tried_;
  std::unique_ptr<KeySink> x_;
  std::string why_;
  std::atomic<bool> warned_{false};
};

std::mutex g_sink_lock;

std::shared_ptr<KeySink>& current() {
  static auto* sink = new std::shared_ptr<KeySink>(std::make_shared<DefaultSink>());
  return *sink;
}

}  // namespace

void set_key_sink(std::shared_ptr<KeySink> sink) {
  std::lock_guard<std::mutex> lock(g_sink_lock);
  current() = sink ? std::move(sink) : std::make_shared<DefaultSink>();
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
