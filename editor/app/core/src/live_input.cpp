// Live scanner input through the protocol library's tool build.
#include "editor_core/live_input.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "editor_core/dialog_rules.h"
#include "editor_core/simulation.h"
#include "protocol/kestravon.h"
#include "protocol/port_failure.h"

namespace kv::editor {

namespace {

// The callback's user value is 32 bits, so it names the receiver by number.
std::mutex g_registry_mutex;
std::map<uint32_t, LiveInput::Post>* g_registry = new std::map<uint32_t, LiveInput::Post>;
uint32_t g_next_id = 1;

// Every delivery fits the input whole.
static_assert(LiveInput::kDeliveryBufferSize <= kInputCapacity);

}  // namespace

LiveInput::LiveInput() : delivery_(new uint8_t[kDeliveryBufferSize]()) {}

LiveInput::~LiveInput() { Close(); }

void TurnOffIdentification() { ConnectionHandshaking(0); }

LiveInput::OpenResult LiveInput::Open(int32_t port, int32_t baud, Post post) {
  Close();
  OpenResult r;
  const std::string text = LivePortText(port, baud);
  std::string why;
  const HConnect h = kv::proto::search_com(text.c_str(), why);
  if (h == KV_INVALID_HCONNECT) {
    r.message = "Failed to open COM" + std::to_string(port) + ".(" + std::to_string(GetLastErrorCode(h)) + ")";
    if (!why.empty()) r.message += "\n" + why;
    return r;
  }
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    id_ = g_next_id++;
    if (g_next_id == 0) g_next_id = 1;
    (*g_registry)[id_] = std::move(post);
  }
  handle_ = h;
  if (EnableDecodeNotify2(h, 0, kNotifyOption, delivery_.get(), kDeliveryBufferSize, id_, &OnComInputData) != 0) {
    r.message = "Failed to register COM Port.(" + std::to_string(GetLastErrorCode(h)) + ")";
    Close();
    return r;
  }
  r.ok = true;
  return r;
}

void LiveInput::Close() {
  {
    // Unregistered first: a delivery in progress finishes before this
    // returns, and later ones find no receiver.
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    if (id_) g_registry->erase(id_);
    id_ = 0;
  }
  if (handle_ != -1) {
    Disconnect(handle_);
    handle_ = -1;
  }
}

void LiveInput::OnComInputData(int32_t, uint8_t* data, uint32_t length, uint32_t user) {
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  auto it = g_registry->find(user);
  if (it == g_registry->end() || !data) return;
  const size_t n = std::min<size_t>(length, kInputCapacity);
  it->second(std::vector<uint8_t>(data, data + n));
}

}  // namespace kv::editor
