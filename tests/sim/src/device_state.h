// Everything the simulated scanner "is": its identity, what it knows about
// its Bluetooth partners, its stored settings and internal blocks. Handlers
// read and change the device only through this one record, so that device
// models added later find all of it in one place.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvsim {

using Bytes = std::vector<uint8_t>;

// A Get ID item: group byte and item byte.
struct ItemId {
  uint8_t group = 0;
  uint8_t item = 0;
  auto operator<=>(const ItemId&) const = default;
};

// Key of a stored setting: the command family (the command byte of its Get,
// with sub and sub2), then the item's group and item bytes.
struct SettingKey {
  uint8_t get_cmd = 0;
  uint8_t sub = 0;
  uint8_t sub2 = 0;
  uint8_t group = 0;
  uint8_t item = 0;
  auto operator<=>(const SettingKey&) const = default;
};

struct DeviceState {
  // Identity texts answered to Get ID, by item. An item that is absent is
  // refused with a NAK carrying `refuse_code`.
  std::map<ItemId, Bytes> identity;

  // NAK code for commands and items this device does not know.
  uint8_t refuse_code = 0x21;

  // Bluetooth base: answers the scanner-list queries only when set.
  bool bluetooth_base = false;
  std::vector<Bytes> connected_macs;  // 6 bytes each
  std::vector<Bytes> paired_macs;

  // Settings store and internal blocks (filled by the device models).
  std::map<SettingKey, Bytes> settings;
  std::map<int, Bytes> internal_blocks;  // block number -> contents

  // --- device model of the device commands (handlers/device_*.cpp,
  // host_link.cpp, internal_blocks.cpp). Readability switches live in
  // `settings` under the SYMBOL_GET family (C6 00 00).
  bool host_link = true;      // in host-link mode (the check command is refused when not)
  bool host_link_rescan = false;  // back in host link at once after leaving it
  uint32_t host_link_exits = 0;   // exit commands taken
  Bytes download_flag;        // data of the last download-flag command (80 05 01 with data)
  uint8_t status_byte = 0;    // LED_STATUS item 00 00
  uint8_t indicators[3] = {};  // states of indicators 1..3 (item 00 01)
  bool status_single_pair = false;   // report indicator 3 alone, as SE and FM engines do
  std::optional<Bytes> status_reply;  // raw reply data overriding the model
  int misc_reply_cut = -1;    // page bytes in MISC_GET replies (-1: the whole page)
  struct PageWrite {
    uint8_t area = 0;
    uint8_t page = 0;
    Bytes data;  // the 1024 page bytes as received
  };
  std::vector<PageWrite> page_writes;  // every MISC_SET page, in order
  std::optional<Bytes> capability;     // CAP_GET answer data; absent: refused with a NAK
  Bytes date_time;                     // the 7 bytes of the last date-and-time command
  int buzzer_volume = -1;              // last BUZ_VOLUME byte, -1 none
  uint32_t configurations_stored = 0;  // SAVE_CONF count
  uint32_t factory_defaults = 0;
  uint32_t master_defaults = 0;        // each copies block 7 over block 1
  int host_interface = -1;             // last CHANGE_INTERFACE byte
  int test_mode = -1;                  // last FM_TESTMODE byte
  bool light_on = false;
  Bytes beep_pattern;                  // data of the last BEEP
  std::vector<Bytes> notifications;    // GUI_NOTITY: sub2 byte, then the data
  Bytes flash_operations;              // SYS_OPER_FLASH_DATA bytes, in order

  // Loopback mode (handlers/loopback.cpp): idle time after which it ends
  // (0: never) and the timer that ends it (0: none).
  uint32_t loopback_idle_ms = 0;
  uint64_t loopback_timer = 0;

  // Batch records (handlers/batch_upload.cpp): the stored records, the pause
  // before each record (virtual ms), a delay of the head frame, whether the
  // upload closes with the end frame or just falls silent, and a record count
  // answered instead of the number of records (-1: none).
  std::vector<Bytes> batch_records;
  uint32_t batch_gap_ms = 20;
  uint32_t batch_head_delay_ms = 0;  // before the head frame (the rest follows it)
  bool batch_end_frame = true;
  // Where the upload's head and end frames are cut into two writes (0: whole).
  uint32_t batch_cut_head = 0;
  uint32_t batch_cut_end = 0;
  // With batch_queue, a request taken while an upload goes out (its bytes
  // not all queued yet) waits for it; batch_waiting counts such requests.
  bool batch_queue = false;
  bool batch_sending = false;
  uint32_t batch_waiting = 0;
  long batch_count = -1;
  uint32_t batch_uploads = 0;  // BTRANSMITDATA commands taken
  uint32_t batch_deletes = 0;

  // Acknowledgements the host sent for frames that asked for one.
  uint64_t host_acks = 0;
  uint64_t host_naks = 0;

  // Sets the default identity of a second-generation scanner.
  void set_default_identity();
};

// Names accepted wherever an identity item is given: "vendor", "model",
// "third", "firmware", "config", "ext", "extbyte", or the two bytes in hex
// ("0001", "00:01", "00 01" as one token "00-01").
std::optional<ItemId> parse_item_name(const std::string& name);
std::string item_name(ItemId id);

}  // namespace kvsim
