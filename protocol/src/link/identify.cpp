// Waking the scan engine and identifying the device behind a new connection.

#include "connection.h"
#include "platform/clock.h"
#include "protocol/connection_info.h"

namespace kv::proto {

std::string_view identity_text(const uint8_t* data, size_t len, size_t offset);
int32_t GetConnectedMacList(ConnectionSlot& s, uint8_t list[43]);

namespace {
void set_bluetooth_pauses(ConnectionSlot& s) {
  s.bBluetooth = 1;
  s.dwCmdPause = 500;
  s.dwNakPause = 1500;
}
}  // namespace

void WakeupEngine(ConnectionSlot& s) {
  const uint8_t wake = 0x99;
  QueueTransmit(s, &wake, 1);
  if (s.hComm && s.port_open()) {
    // A pulse on RTS; a pseudo-terminal refuses modem lines, which is fine.
    s.hComm->set_rts(true);
    s.hComm->set_rts(false);
  }
  if (WakeupCallback cb = s.pfnWakeup.load()) cb(s.handle(), s.dwWakeUser.load());
  kv::clock::sleep(50);
}

bool IdentifyDevice(ConnectionSlot& s) {
  const uint8_t request[4] = {0x00, 0x01, 0x00, 0x00};
  uint8_t buf[256] = {};
  CommandDescriptor cmd = command("Get ID", request, sizeof request);
  CommandDescriptor rep = reply("Get ID REPLY", buf, sizeof buf);
  if (SendCommandAndWait(s, cmd, &rep, 3000) != TransactResult::Reply) return false;
  MatchModelName(s, buf, rep.length);
  std::string_view text = identity_text(buf, rep.length, 4);
  {
    std::lock_guard<std::mutex> rx(s.csRx);
    // copy, not memcpy: a reply without text gives an empty view with no data.
    const size_t n = text.copy(s.identity, sizeof s.identity - 1);
    s.identity[n] = '\0';
  }
  if (text.find("BT") != std::string_view::npos) {
    set_bluetooth_pauses(s);
  } else {
    if (text.find("SE") != std::string_view::npos || text.find("FM") != std::string_view::npos) s.dwSeFmModel = 1;
    s.dwCmdPause = 0;
    s.dwNakPause = 50;
  }
  return true;
}

int connection_model(HConnect h) {
  ConnectionSlot* s = slot_from_handle(h);
  return s ? s->nModel.load() : -1;
}

std::string connection_identity(HConnect h) {
  ConnectionSlot* s = slot_from_handle(h);
  if (!s) return {};
  std::lock_guard<std::mutex> rx(s->csRx);
  return s->identity;
}

bool IdentifyBluetoothBase(ConnectionSlot& s) {
  uint8_t list[43] = {};
  if (GetConnectedMacList(s, list) != KV_OK || list[0] == 0) return false;
  set_bluetooth_pauses(s);
  return true;
}

}  // namespace kv::proto
