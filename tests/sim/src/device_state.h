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
