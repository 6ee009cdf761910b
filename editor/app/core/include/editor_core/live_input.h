// Live scanner input: a connection through the scanner protocol library whose
// decoded data is handed to the window thread.
//
// The library calls back on its notify thread. The callback only copies the
// delivery out of a private delivery buffer and hands the copy to `post`,
// which queues it for the window thread; the script runs there, one run at a
// time, never on the notify thread and never while another run uses the work
// area and the buffers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv::editor {

class LiveInput {
 public:
  // Called on the library's notify thread with a copy of each delivery (at
  // most 0x4000 bytes); it must only queue the bytes.
  using Post = std::function<void(std::vector<uint8_t>)>;

  LiveInput();
  ~LiveInput();  // closes
  LiveInput(const LiveInput&) = delete;
  LiveInput& operator=(const LiveInput&) = delete;

  struct OpenResult {
    bool ok = false;
    std::string message;  // "Failed to open COM%d.(%d)" or "Failed to register COM Port.(%d)"
  };
  // SearchCOMA("COM%d:%d,"), then EnableDecodeNotify2 with a 50 ms gap, no
  // terminator and the private buffer.
  OpenResult Open(int32_t port, int32_t baud, Post post);
  // Disconnect when open; no `post` call follows once this returns.
  void Close();
  bool IsOpen() const { return handle_ != -1; }
  int32_t handle() const { return handle_; }

  // The delivery buffer's size, which the library also takes as the most it
  // delivers at once: the input's capacity, so no delivery is cut short.
  static constexpr uint32_t kDeliveryBufferSize = 0x4000;
  static constexpr uint32_t kNotifyOption = 0x00320041;

 private:
  static void OnComInputData(int32_t handle, uint8_t* data, uint32_t length, uint32_t user);

  int32_t handle_ = -1;
  uint32_t id_ = 0;
  std::unique_ptr<uint8_t[]> delivery_;
  Post post_;
};

// The protocol library is told once, when the main window is created, not
// to identify a device after opening a port.
void TurnOffIdentification();

}  // namespace kv::editor
