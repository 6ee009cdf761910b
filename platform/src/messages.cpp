// The message-target registry, the owner-pumped queue and the test recorder.
#include "platform/messages.h"

#include <atomic>
#include <map>

#include "platform/clock.h"
#include "platform/event.h"

namespace kv::messages {

namespace {

struct Registry {
  std::mutex m;
  std::map<Target, std::shared_ptr<MessageTarget>> targets;
  Target next = 0x20000;  // far from 0 and -1, and from small numbers passed by mistake
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: library threads may post at exit
  return *r;
}

std::shared_ptr<MessageTarget> find(Target t) {
  if (t == kNoTarget || t == -1) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.targets.find(t);
  return it == r.targets.end() ? nullptr : it->second;
}

}  // namespace

Target register_target(std::shared_ptr<MessageTarget> target) {
  if (!target) return kNoTarget;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.m);
  Target t = r.next;
  r.next += 0x10;
  r.targets[t] = std::move(target);
  return t;
}

void unregister_target(Target t) {
  std::shared_ptr<MessageTarget> keep;  // released outside the registry lock
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.targets.find(t);
  if (it == r.targets.end()) return;
  keep = std::move(it->second);
  r.targets.erase(it);
}

bool is_target(Target t) { return find(t) != nullptr; }

bool post_message(Target t, uint32_t id, intptr_t wparam, intptr_t lparam) {
  auto target = find(t);
  return target && target->post(Message{id, wparam, lparam});
}

intptr_t send_message(Target t, uint32_t id, intptr_t wparam, intptr_t lparam) {
  auto target = find(t);
  return target ? target->send(Message{id, wparam, lparam}) : 0;
}

// ---------------------------------------------------------------- QueuedTarget

struct QueuedTarget::Pending {
  Message msg;
  bool is_send = false;
  std::atomic<bool> abandoned{false};
  intptr_t result = 0;
  kv::Event done{true, false};
};

QueuedTarget::QueuedTarget(Handler handler)
    : handler_(std::move(handler)),
      owner_(std::this_thread::get_id()),
      arrived_(std::make_unique<kv::Event>(false, false)) {}

QueuedTarget::~QueuedTarget() {
  // Release every sender still waiting: their messages will not be handled.
  std::lock_guard<std::mutex> lock(m_);
  for (auto& p : queue_)
    if (p->is_send) p->done.set();
}

bool QueuedTarget::post(const Message& m) {
  auto p = std::make_shared<Pending>();
  p->msg = m;
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push_back(p);
  }
  arrived_->set();
  return true;
}

intptr_t QueuedTarget::send(const Message& m) {
  if (std::this_thread::get_id() == owner_) return handler_ ? handler_(m) : 0;
  auto p = std::make_shared<Pending>();
  p->msg = m;
  p->is_send = true;
  {
    std::lock_guard<std::mutex> lock(m_);
    queue_.push_back(p);
  }
  arrived_->set();
  if (p->done.wait(kv::kInfinite) != 0) {
    // The sender was asked to stop: the owner must not touch the message's
    // buffers any more.
    p->abandoned = true;
    return 0;
  }
  return p->result;
}

size_t QueuedTarget::pump(uint32_t timeout_ms) {
  bool empty;
  {
    std::lock_guard<std::mutex> lock(m_);
    empty = queue_.empty();
  }
  if (empty && (timeout_ms == 0 || arrived_->wait(timeout_ms) != 0)) return 0;
  size_t handled = 0;
  for (;;) {
    std::shared_ptr<Pending> p;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (queue_.empty()) break;
      p = queue_.front();
      queue_.pop_front();
    }
    if (p->abandoned.load()) continue;
    intptr_t r = handler_ ? handler_(p->msg) : 0;
    ++handled;
    if (p->is_send) {
      p->result = r;
      p->done.set();
    }
  }
  return handled;
}

// ---------------------------------------------------------------- RecorderTarget

RecorderTarget::RecorderTarget(Hook hook) : hook_(std::move(hook)) {}

void RecorderTarget::record(const Message& m, bool sent) {
  Entry e;
  e.msg = m;
  e.sent = sent;
  e.ms = kv::clock::now_ms();
  e.thread = std::this_thread::get_id();
  if (sent && m.id == WM_DECODE_DATA && m.wparam && m.lparam > 0) {
    const auto* b = reinterpret_cast<const uint8_t*>(m.wparam);
    e.data.assign(b, b + m.lparam);
  }
  std::lock_guard<std::mutex> lock(m_);
  entries_.push_back(std::move(e));
}

bool RecorderTarget::post(const Message& m) {
  record(m, false);
  if (hook_) hook_(m, false);
  return true;
}

intptr_t RecorderTarget::send(const Message& m) {
  record(m, true);
  return hook_ ? hook_(m, true) : 0;
}

std::vector<RecorderTarget::Entry> RecorderTarget::entries() const {
  std::lock_guard<std::mutex> lock(m_);
  return entries_;
}

size_t RecorderTarget::count(uint32_t id) const {
  std::lock_guard<std::mutex> lock(m_);
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.msg.id == id) ++n;
  return n;
}

void RecorderTarget::clear() {
  std::lock_guard<std::mutex> lock(m_);
  entries_.clear();
}

}  // namespace kv::messages
