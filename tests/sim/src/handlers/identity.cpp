// Who the device is: Get ID, and the scanner lists a Bluetooth base answers.
#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

// Get ID: the data is a list of 4-byte item heads {group, item, 0, 0}; the
// answer holds one entry {group, item, length (16 bits, high first), value}
// per head, in the order asked. An empty request gets every known item.
bool on_get_id(Request& r) {
  // Get ID data must be whole 4-byte heads: 6 bytes are refused, while empty data passes this test
  // and is answered with every item.
  const Bytes& d = r.frame.data;
  if (d.size() % 4 != 0) {
    r.refuse();
    return true;
  }
  std::vector<ItemId> wanted;
  // Only the group and item bytes of each head are used; the two trailing bytes are not checked.
  for (size_t i = 0; i < d.size(); i += 4) wanted.push_back({d[i], d[i + 1]});
  // An empty request lists every item in the identity map's own iteration order, not in any order
  // the host chose.
  if (wanted.empty())
    for (const auto& [id, v] : r.state.identity) wanted.push_back(id);
  Bytes out;
  for (ItemId id : wanted) {
    auto it = r.state.identity.find(id);
    // One unknown item refuses the whole request, so no partial answer is ever sent.
    if (it == r.state.identity.end()) {
      r.refuse();
      return true;
    }
    const Bytes& v = it->second;
    // Each entry's length is two bytes, high first: a 300-byte value gives 01 2C.
    out.insert(out.end(), {id.group, id.item, static_cast<uint8_t>(v.size() >> 8), static_cast<uint8_t>(v.size())});
    out.insert(out.end(), v.begin(), v.end());
  }
  r.reply(0x17, 0x00, 0x01, std::move(out));
  return true;
}

// Bluetooth base queries, D6 FF FF with data FF 00 00 00 (connected
// scanners) or FF 02 00 00 (paired scanners); answered 17 00 00 00 with the
// 6-byte addresses one after the other. A device that is no base refuses.
bool on_bt_query(Request& r) {
  const Bytes& d = r.frame.data;
  // The query is refused when bluetooth_base is off, when the data is not exactly 4 bytes, when
  // the first byte is not FF, or when the selector is neither 00 nor 02.
  if (!r.state.bluetooth_base || d.size() != 4 || d[0] != 0xFF || (d[1] != 0x00 && d[1] != 0x02)) {
    r.refuse();
    return true;
  }
  // Only selector 00 or 02 gets here, so 00 picks the connected list and 02 the paired list.
  const auto& list = d[1] == 0x00 ? r.state.connected_macs : r.state.paired_macs;
  Bytes out;
  // Addresses are joined with no count in front: two scanners give 12 bytes, and an empty list
  // gives an empty answer.
  for (const auto& mac : list) out.insert(out.end(), mac.begin(), mac.end());
  r.reply(0x17, 0x00, 0x00, std::move(out));
  return true;
}

ControlResult cmd_id(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() < 2) return ControlResult::error("usage: id ITEM TEXT");
  const auto id = parse_item_name(r.args[1]);
  if (!id) return ControlResult::error("unknown item '" + r.args[1] + "'");
  // TEXT is everything from the third word on, stored as raw characters; it replaces any earlier
  // value for the item.
  const std::string text = r.rest(2);
  sim.state().identity[*id] = Bytes(text.begin(), text.end());
  return ControlResult::success();
}

ControlResult cmd_id_hex(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() < 2) return ControlResult::error("usage: id-hex ITEM HEX");
  const auto id = parse_item_name(r.args[1]);
  Bytes b;
  // A bad item and bad hex get the same usage error, and the item is then left unchanged.
  if (!id || !parse_hex(r.rest(2), b)) return ControlResult::error("usage: id-hex ITEM HEX");
  sim.state().identity[*id] = std::move(b);
  return ControlResult::success();
}

ControlResult cmd_id_clear(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() != 2) return ControlResult::error("usage: id-clear ITEM|all");
  // After "all", an empty Get ID is answered with no entries.
  if (r.args[1] == "all") {
    sim.state().identity.clear();
    return ControlResult::success();
  }
  const auto id = parse_item_name(r.args[1]);
  if (!id) return ControlResult::error("unknown item '" + r.args[1] + "'");
  // Removing an item that is not there still succeeds.
  sim.state().identity.erase(*id);
  return ControlResult::success();
}

ControlResult cmd_id_show(Simulator& sim, const ControlRequest&) {
  ControlResult res;
  // One line per item: its name, the value as text, and the same bytes in hex.
  for (const auto& [id, v] : sim.state().identity)
    res.data_lines.push_back(item_name(id) + " " + std::string(v.begin(), v.end()) + " [" + to_hex(v) + "]");
  return res;
}

ControlResult cmd_bt_base(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() != 2 || (r.args[1] != "on" && r.args[1] != "off"))
    return ControlResult::error("usage: bt-base on|off");
  sim.state().bluetooth_base = r.args[1] == "on";
  return ControlResult::success();
}

ControlResult cmd_bt_mac(Simulator& sim, const ControlRequest& r) {
  if (r.args.size() < 2 || (r.args[1] != "connected" && r.args[1] != "paired"))
    return ControlResult::error("usage: bt-mac connected|paired [MAC ...]");
  std::vector<Bytes> macs;
  for (size_t i = 2; i < r.args.size(); ++i) {
    Bytes b;
    // Each address must be exactly 6 bytes; one bad address fails the command and leaves the old
    // list in place.
    if (!parse_hex(r.args[i], b) || b.size() != 6) return ControlResult::error("bad MAC '" + r.args[i] + "'");
    macs.push_back(std::move(b));
  }
  (r.args[1] == "connected" ? sim.state().connected_macs : sim.state().paired_macs) = std::move(macs);
  return ControlResult::success();
}

const RegisterHandler reg_get_id({"get-id", 0xD6, 0xFF, 0x00, 0x01, true, on_get_id});
const RegisterHandler reg_bt_query({"bt-base-query", 0xD6, 0xFF, 0xFF, 0xFF, true, on_bt_query});

const RegisterControl reg_id({"id", "id ITEM TEXT",
                              "sets an identity text (ITEM: vendor, model, third, firmware, config, ext, extbyte, "
                              "or the group and item bytes in hex, e.g. 00:01); TEXT is the rest of the line",
                              cmd_id});
const RegisterControl reg_id_hex({"id-hex", "id-hex ITEM HEX", "sets an identity item to raw bytes", cmd_id_hex});
const RegisterControl reg_id_clear({"id-clear", "id-clear ITEM|all",
                                    "removes identity items; Get ID asking for a missing item is refused",
                                    cmd_id_clear});
const RegisterControl reg_id_show({"id-show", "id-show", "lists the identity items", cmd_id_show});
const RegisterControl reg_bt_base({"bt-base", "bt-base on|off",
                                   "whether the device answers the Bluetooth base scanner-list queries", cmd_bt_base});
const RegisterControl reg_bt_mac({"bt-mac", "bt-mac connected|paired [MAC ...]",
                                  "sets the connected or paired scanner addresses (6 bytes each, e.g. "
                                  "00:11:22:33:44:55)",
                                  cmd_bt_mac});

}  // namespace
}  // namespace kvsim
