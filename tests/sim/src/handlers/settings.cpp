// Setting groups: every Get/Set command family of the scanner's settings
// (symbologies, output, Bluetooth, the five host interfaces, operation modes,
// Wi-Fi). Values live in DeviceState::settings keyed by the family (the
// command bytes of its Get, sub2 included: the host interfaces differ only
// there), then the item's group and item bytes. An item the device has not
// stored yet starts from the default of the catalogue below; an item that is
// neither stored nor catalogued is refused with a NAK.
//
// Get (data: 4-byte heads) is answered with one entry {group, item, length
// high, length low, values} per head, in request order; an empty Get gets an
// empty answer. Set (data: complete entries) stores every entry and is
// acknowledged; a catalogued item sent with a length the device does not
// know, or a cut entry, is refused and nothing is stored.
//
// Fault switches (settings-fault): "short N" cuts N bytes off the end of
// every Get answer; "badlen" adds one to every entry's length field (values
// unchanged); "off" ends both.
#include <cstring>
#include <string>

#include "control.h"
#include "handler.h"
#include "hex.h"
#include "simulator.h"

namespace kvsim {
namespace {

struct Family {
  const char* name;
  uint8_t get, set, reply;  // command bytes
  uint8_t sub, sub2;
};

constexpr Family kFamilies[] = {
    {"symbol", 0xC6, 0x85, 0x07, 0x00, 0x00},        {"output", 0xCC, 0x8B, 0x0D, 0x00, 0x00},
    {"bluetooth", 0xD9, 0x98, 0x1A, 0x00, 0x00},     {"rs232", 0xC3, 0x82, 0x04, 0x00, 0x00},
    {"ps2", 0xC3, 0x82, 0x04, 0x00, 0x01},           {"usbhid", 0xC3, 0x82, 0x04, 0x00, 0x02},
    {"usbcom", 0xC3, 0x82, 0x04, 0x00, 0x03},        {"emulation", 0xC3, 0x82, 0x04, 0x00, 0x04},
    {"operation", 0xC9, 0x88, 0x0A, 0x00, 0x00},     {"wifi-system", 0xE2, 0xA1, 0x23, 0x00, 0x00},
    {"wifi-scanning", 0xDF, 0x9E, 0x20, 0x00, 0x00}, {"wifi", 0xDC, 0x9B, 0x1D, 0x00, 0x00},
};

// One catalogued item: the value length the device answers with, a second
// length it also accepts in a Set (0: none), and its default value.
struct CatalogItem {
  const char* family;
  uint16_t id;  // group * 256 + item
  uint8_t len;
  uint8_t alt_len;
  const char* value;  // hex
};

// Defaults are within the ranges the settings accept.
constexpr CatalogItem kCatalog[] = {
    // ---- symbologies (C6)
    {"symbol", 0x0000, 1, 0, "01"}, {"symbol", 0x0001, 6, 0, "00 00 00 00 00 00"},
    {"symbol", 0x0002, 2, 0, "01 62"}, {"symbol", 0x0003, 1, 0, "01"}, {"symbol", 0x0004, 1, 0, "00"},
    {"symbol", 0x0100, 1, 0, "01"}, {"symbol", 0x0101, 4, 0, "00 00 00 00"}, {"symbol", 0x0102, 2, 0, "01 62"},
    {"symbol", 0x0103, 1, 0, "00"}, {"symbol", 0x0200, 2, 0, "01 01"}, {"symbol", 0x0201, 6, 0, "00 00 00 00 00 00"},
    {"symbol", 0x0202, 3, 0, "00 00 00"}, {"symbol", 0x0300, 2, 0, "01 01"}, {"symbol", 0x0301, 4, 0, "00 00 00 00"},
    {"symbol", 0x0302, 3, 0, "00 00 00"}, {"symbol", 0x0303, 1, 0, "01"}, {"symbol", 0x0304, 1, 0, "00"},
    {"symbol", 0x0400, 1, 0, "01"}, {"symbol", 0x0401, 4, 0, "00 00 00 00"}, {"symbol", 0x0402, 1, 0, "01"},
    {"symbol", 0x0403, 3, 0, "00 00 00"}, {"symbol", 0x0404, 1, 0, "01"}, {"symbol", 0x0405, 1, 0, "01"},
    {"symbol", 0x0406, 1, 0, "01"}, {"symbol", 0x0407, 2, 0, "00 00"}, {"symbol", 0x0408, 2, 0, "01 62"},
    {"symbol", 0x0500, 1, 0, "01"}, {"symbol", 0x0501, 2, 0, "00 00"}, {"symbol", 0x0502, 2, 0, "01 62"},
    {"symbol", 0x0600, 1, 0, "01"}, {"symbol", 0x0601, 1, 0, "00"}, {"symbol", 0x0602, 2, 0, "01 62"},
    {"symbol", 0x0700, 1, 0, "01"}, {"symbol", 0x0701, 2, 0, "00 00"}, {"symbol", 0x0702, 2, 0, "01 62"},
    {"symbol", 0x0800, 1, 0, "01"}, {"symbol", 0x0801, 2, 1, "00 00"}, {"symbol", 0x0802, 2, 0, "01 62"},
    {"symbol", 0x0803, 1, 0, "00"}, {"symbol", 0x0804, 1, 0, "01"}, {"symbol", 0x0805, 2, 0, "01 62"},
    {"symbol", 0x0900, 1, 0, "01"}, {"symbol", 0x0901, 3, 0, "00 00 00"}, {"symbol", 0x0902, 2, 0, "01 62"},
    {"symbol", 0x0A00, 1, 0, "01"}, {"symbol", 0x0A01, 2, 0, "00 00"}, {"symbol", 0x0A02, 2, 0, "01 62"},
    {"symbol", 0x2000, 3, 0, "01 01 01"}, {"symbol", 0x2001, 2, 0, "01 4A"}, {"symbol", 0x2100, 1, 0, "01"},
    {"symbol", 0x2101, 1, 0, "00"}, {"symbol", 0x2200, 2, 0, "01 01"}, {"symbol", 0x2300, 1, 0, "01"},
    {"symbol", 0x2400, 1, 0, "01"}, {"symbol", 0x2401, 2, 0, "01 A0"}, {"symbol", 0x2500, 1, 0, "01"},
    {"symbol", 0x2501, 2, 0, "01 51"}, {"symbol", 0x3000, 1, 0, "01"}, {"symbol", 0x3002, 2, 0, "00 00"},
    {"symbol", 0x3003, 4, 0, "00 01 1B B1"}, {"symbol", 0x3100, 1, 0, "01"}, {"symbol", 0x3101, 2, 0, "00 00"},
    {"symbol", 0x3102, 4, 0, "00 01 0C 2C"}, {"symbol", 0x3200, 1, 0, "01"}, {"symbol", 0x3201, 2, 0, "01 96"},
    {"symbol", 0x3300, 1, 0, "01"}, {"symbol", 0x3301, 2, 0, "00 00"}, {"symbol", 0x3302, 4, 0, "00 01 0E F8"},
    {"symbol", 0x3400, 1, 0, "01"}, {"symbol", 0x3401, 4, 0, "00 01 1E 99"}, {"symbol", 0x5000, 1, 0, "01"},
    {"symbol", 0x5100, 1, 0, "01"}, {"symbol", 0x5101, 3, 0, "00 FF FF"}, {"symbol", 0x5200, 1, 0, "01"},
    {"symbol", 0x5201, 1, 0, "00"}, {"symbol", 0x5300, 1, 0, "01"}, {"symbol", 0x5301, 1, 0, "00"},
    {"symbol", 0x5400, 1, 0, "01"}, {"symbol", 0x5401, 1, 0, "00"}, {"symbol", 0x5500, 1, 0, "01"},
    {"symbol", 0x5600, 1, 0, "01"}, {"symbol", 0x5700, 1, 0, "01"},
    // ---- output (CC)
    {"output", 0x0000, 3, 0, "00 00 00"}, {"output", 0x0100, 2, 0, "0D 0A"},
    {"output", 0x0101, 16, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"output", 0x0102, 16, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"output", 0x0103, 1, 0, "00"}, {"output", 0x0200, 1, 0, "01"}, {"output", 0x0201, 1, 0, "01"},
    {"output", 0x0202, 1, 0, "00"}, {"output", 0x0203, 1, 0, "00"},
    // ---- Bluetooth (D9): name "KVSCAN", PIN "1234"
    {"bluetooth", 0x0000, 17, 0, "4B 56 53 43 41 4E 00 FF FF FF FF FF FF FF FF FF FF"},
    {"bluetooth", 0x0001, 9, 0, "31 32 33 34 00 FF FF FF FF"}, {"bluetooth", 0x0002, 1, 0, "00"},
    {"bluetooth", 0x0003, 2, 0, "05 05"}, {"bluetooth", 0x0004, 1, 0, "00"}, {"bluetooth", 0x0005, 1, 0, "00"},
    {"bluetooth", 0x0006, 1, 0, "00"}, {"bluetooth", 0x0007, 1, 0, "00"},
    // ---- host interfaces (C3 00 00..04)
    {"rs232", 0x0000, 1, 0, "00"}, {"rs232", 0x0001, 3, 0, "00 00 00"}, {"rs232", 0x0002, 1, 0, "08"},
    {"rs232", 0x0003, 1, 0, "08"}, {"rs232", 0x0004, 1, 0, "48"}, {"rs232", 0x0005, 1, 0, "00"},
    {"rs232", 0x0006, 1, 0, "00"},
    {"ps2", 0x0000, 2, 0, "00 00"}, {"ps2", 0x0001, 1, 0, "00"}, {"ps2", 0x0002, 1, 0, "00"},
    {"ps2", 0x0003, 1, 0, "00"}, {"ps2", 0x0004, 1, 0, "00"}, {"ps2", 0x0006, 1, 0, "00"},
    {"usbhid", 0x0000, 1, 0, "00"}, {"usbhid", 0x0001, 1, 0, "00"}, {"usbhid", 0x0002, 1, 0, "00"},
    {"usbhid", 0x0003, 1, 0, "00"}, {"usbhid", 0x0004, 1, 0, "00"}, {"usbhid", 0x0005, 1, 0, "00"},
    {"usbhid", 0x0006, 1, 0, "00"},
    {"usbcom", 0x0000, 1, 0, "00"}, {"usbcom", 0x0001, 3, 0, "00 00 00"}, {"usbcom", 0x0002, 1, 0, "08"},
    {"usbcom", 0x0003, 1, 0, "08"}, {"usbcom", 0x0004, 1, 0, "48"}, {"usbcom", 0x0005, 1, 0, "00"},
    {"usbcom", 0x0006, 1, 0, "00"},
    {"emulation", 0x0000, 1, 0, "00"}, {"emulation", 0x0001, 1, 0, "00"}, {"emulation", 0x0002, 1, 0, "00"},
    {"emulation", 0x0003, 1, 0, "00"}, {"emulation", 0x0004, 1, 0, "00"}, {"emulation", 0x0005, 1, 0, "00"},
    {"emulation", 0x0006, 1, 0, "00"},
    // ---- operation modes (C9): shared items, then each group's own
    {"operation", 0x0001, 1, 0, "01"}, {"operation", 0x0002, 1, 0, "00"}, {"operation", 0x0003, 1, 0, "00"},
    {"operation", 0x0004, 1, 0, "00"}, {"operation", 0x0005, 1, 0, "00"}, {"operation", 0x0006, 1, 0, "00"},
    {"operation", 0x0007, 1, 0, "00"}, {"operation", 0x0008, 1, 0, "00"}, {"operation", 0x0009, 1, 0, "00"},
    {"operation", 0x000A, 1, 0, "00"}, {"operation", 0x000B, 1, 0, "00"}, {"operation", 0x0100, 2, 0, "00 00"},
    {"operation", 0x0101, 1, 0, "00"}, {"operation", 0x0102, 1, 0, "00"}, {"operation", 0x0103, 1, 0, "00"},
    {"operation", 0x0104, 1, 0, "00"}, {"operation", 0x0105, 1, 0, "00"}, {"operation", 0x0106, 1, 0, "00"},
    {"operation", 0x0200, 1, 0, "00"}, {"operation", 0x0201, 1, 0, "00"}, {"operation", 0x0202, 1, 0, "00"},
    {"operation", 0x0203, 1, 0, "00"}, {"operation", 0x0204, 1, 0, "00"}, {"operation", 0x0206, 1, 0, "00"},
    {"operation", 0x0208, 1, 0, "00"}, {"operation", 0x0209, 1, 0, "00"}, {"operation", 0x020B, 1, 0, "00"},
    {"operation", 0x020C, 1, 0, "00"}, {"operation", 0x1000, 1, 0, "00"}, {"operation", 0x2000, 1, 0, "00"},
    {"operation", 0x2001, 3, 0, "00 00 00"}, {"operation", 0x2002, 2, 0, "00 00"}, {"operation", 0x2003, 1, 0, "00"},
    {"operation", 0x2004, 16, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"operation", 0x3000, 1, 0, "00"}, {"operation", 0x4000, 1, 0, "00"}, {"operation", 0x4001, 1, 0, "03"},
    {"operation", 0x5000, 1, 0, "00"}, {"operation", 0x5100, 1, 0, "00"}, {"operation", 0x5101, 1, 0, "00"},
    {"operation", 0x5102, 1, 0, "00"}, {"operation", 0x5103, 1, 0, "00"}, {"operation", 0x5104, 1, 0, "00"},
    {"operation", 0x5200, 1, 0, "00"}, {"operation", 0x7000, 3, 0, "00 01 01"}, {"operation", 0x7001, 1, 0, "00"},
    {"operation", 0x7002, 1, 0, "02"}, {"operation", 0x7003, 2, 0, "00 00"}, {"operation", 0x7004, 1, 0, "02"},
    {"operation", 0x7005, 2, 0, "00 00"}, {"operation", 0x7006, 2, 0, "00 00"}, {"operation", 0x7007, 1, 0, "00"},
    {"operation", 0x7008, 1, 0, "00"},
    // ---- Wi-Fi (E2 system, DF scanning, DC interface): system name "KVWIFI"
    {"wifi-system", 0x0000, 17, 0, "4B 56 57 49 46 49 00 FF FF FF FF FF FF FF FF FF FF"},
    {"wifi-system", 0x0001, 4, 0, "00 00 00 00"}, {"wifi-system", 0x0002, 4, 0, "00 00 00 00"},
    {"wifi-system", 0x0003, 3, 0, "00 00 00"}, {"wifi-system", 0x0004, 1, 0, "00"},
    {"wifi-system", 0x0005, 1, 0, "05"}, {"wifi-system", 0x0006, 1, 0, "00"}, {"wifi-system", 0x0007, 1, 0, "00"},
    {"wifi-scanning", 0x0000, 1, 0, "00"}, {"wifi-scanning", 0x0001, 1, 0, "00"},
    {"wifi-scanning", 0x0002, 2, 0, "0D 0A"}, {"wifi-scanning", 0x0003, 1, 0, "00"},
    {"wifi-scanning", 0x0004, 1, 0, "00"}, {"wifi-scanning", 0x0005, 1, 0, "01"},
    {"wifi-scanning", 0x0007, 1, 0, "00"}, {"wifi-scanning", 0x0009, 1, 0, "00"},
    {"wifi-scanning", 0x000A, 2, 0, "0D 0A"}, {"wifi-scanning", 0x000B, 1, 0, "00"},
    {"wifi-scanning", 0x000C, 1, 0, "00"}, {"wifi-scanning", 0x000D, 1, 0, "00"},
    {"wifi-scanning", 0x000E, 1, 0, "00"}, {"wifi-scanning", 0x000F, 1, 0, "00"},
    {"wifi", 0x000C, 6, 0, "01 02 03 04 05 06"}, {"wifi", 0x0014, 2, 0, "00 00"}, {"wifi", 0x0015, 2, 0, "00 04"},
    {"wifi", 0x0016, 1, 0, "00"}, {"wifi", 0x0017, 1, 0, "00"}, {"wifi", 0x0100, 1, 0, "00"},
};

// Fault switches, kept with the handler (they concern only these answers).
struct Faults {
  size_t cut = 0;       // bytes cut off the end of every Get answer
  bool badlen = false;  // entries announce one byte more than they carry
};
Faults g_faults;

const Family* family_by_get(uint8_t cmd, uint8_t sub, uint8_t sub2) {
  for (const Family& f : kFamilies)
    if (f.get == cmd && f.sub == sub && f.sub2 == sub2) return &f;
  return nullptr;
}
const Family* family_by_set(uint8_t cmd, uint8_t sub, uint8_t sub2) {
  for (const Family& f : kFamilies)
    if (f.set == cmd && f.sub == sub && f.sub2 == sub2) return &f;
  return nullptr;
}
// A family by name or by the six hex digits of its Get command ("C30001").
const Family* family_by_text(const std::string& text) {
  for (const Family& f : kFamilies)
    if (text == f.name) return &f;
  Bytes b;
  if (parse_hex(text, b) && b.size() == 3) return family_by_get(b[0], b[1], b[2]);
  return nullptr;
}

const CatalogItem* catalogued(const Family& f, uint8_t group, uint8_t item) {
  const uint16_t id = static_cast<uint16_t>(group << 8 | item);
  for (const CatalogItem& c : kCatalog)
    if (c.id == id && std::strcmp(c.family, f.name) == 0) return &c;
  return nullptr;
}

SettingKey key_of(const Family& f, uint8_t group, uint8_t item) { return {f.get, f.sub, f.sub2, group, item}; }

// The stored value, seeded from the catalogue; nullptr when the device does
// not know the item.
Bytes* value_of(DeviceState& state, const Family& f, uint8_t group, uint8_t item) {
  const SettingKey key = key_of(f, group, item);
  auto it = state.settings.find(key);
  if (it != state.settings.end()) return &it->second;
  const CatalogItem* c = catalogued(f, group, item);
  if (!c) return nullptr;
  Bytes v;
  parse_hex(c->value, v);
  return &(state.settings[key] = std::move(v));
}

bool on_get(Request& r) {
  const Family* f = family_by_get(r.frame.cmd, r.frame.sub, r.frame.sub2);
  const Bytes& d = r.frame.data;
  if (!f) return false;
  if (d.size() % 4 != 0) {
    r.refuse();
    return true;
  }
  Bytes out;
  for (size_t i = 0; i < d.size(); i += 4) {
    const Bytes* v = value_of(r.state, *f, d[i], d[i + 1]);
    if (!v) {
      r.refuse();
      return true;
    }
    const size_t n = v->size() + (g_faults.badlen ? 1 : 0);
    out.insert(out.end(), {d[i], d[i + 1], static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), v->begin(), v->end());
  }
  out.resize(out.size() > g_faults.cut ? out.size() - g_faults.cut : 0);
  r.reply(f->reply, f->sub, f->sub2, std::move(out));
  return true;
}

bool on_set(Request& r) {
  const Family* f = family_by_set(r.frame.cmd, r.frame.sub, r.frame.sub2);
  const Bytes& d = r.frame.data;
  if (!f) return false;
  // Check every entry first: a bad request changes nothing.
  for (size_t i = 0; i < d.size();) {
    if (i + 4 > d.size()) {
      r.refuse();
      return true;
    }
    const size_t n = static_cast<size_t>(d[i + 2]) << 8 | d[i + 3];
    const CatalogItem* c = catalogued(*f, d[i], d[i + 1]);
    const bool stored = r.state.settings.count(key_of(*f, d[i], d[i + 1])) != 0;
    if ((!c && !stored) || (c && n != c->len && n != c->alt_len) || i + 4 + n > d.size()) {
      r.refuse();
      return true;
    }
    i += 4 + n;
  }
  for (size_t i = 0; i < d.size();) {
    const size_t n = static_cast<size_t>(d[i + 2]) << 8 | d[i + 3];
    r.state.settings[key_of(*f, d[i], d[i + 1])].assign(d.begin() + static_cast<long>(i + 4),
                                                         d.begin() + static_cast<long>(i + 4 + n));
    i += 4 + n;
  }
  r.ack();
  return true;
}

bool parse_item(const ControlRequest& r, size_t at, uint8_t& group, uint8_t& item) {
  long long g = 0, i = 0;
  Bytes gb, ib;
  if (r.args.size() <= at + 1) return false;
  if (!parse_hex(r.args[at], gb) || gb.size() != 1 || !parse_hex(r.args[at + 1], ib) || ib.size() != 1) {
    if (!parse_number(r.args[at], 0, 255, g) || !parse_number(r.args[at + 1], 0, 255, i)) return false;
    gb = {static_cast<uint8_t>(g)};
    ib = {static_cast<uint8_t>(i)};
  }
  group = gb[0];
  item = ib[0];
  return true;
}

// "setting-set FAMILY GROUP ITEM HEX": stores any bytes (any length, any
// item), so tests can plant values the library must cope with.
ControlResult cmd_setting_set(Simulator& sim, const ControlRequest& r) {
  const Family* f = r.args.size() >= 2 ? family_by_text(r.args[1]) : nullptr;
  uint8_t group = 0, item = 0;
  Bytes v;
  if (!f || !parse_item(r, 2, group, item) || (r.args.size() > 4 && !parse_hex(r.rest(4), v)))
    return ControlResult::error("usage: setting-set FAMILY GROUP ITEM [HEX]");
  sim.state().settings[key_of(*f, group, item)] = std::move(v);
  return ControlResult::success();
}

ControlResult cmd_setting_get(Simulator& sim, const ControlRequest& r) {
  const Family* f = r.args.size() >= 2 ? family_by_text(r.args[1]) : nullptr;
  uint8_t group = 0, item = 0;
  if (!f || !parse_item(r, 2, group, item)) return ControlResult::error("usage: setting-get FAMILY GROUP ITEM");
  const Bytes* v = value_of(sim.state(), *f, group, item);
  if (!v) return ControlResult::error("unknown item");
  return ControlResult::success(to_hex(*v));
}

ControlResult cmd_settings_fault(Simulator&, const ControlRequest& r) {
  long long n = 1;
  if (r.args.size() >= 2 && r.args[1] == "short") {
    if (r.args.size() == 3 && !parse_number(r.args[2], 0, 65535, n))
      return ControlResult::error("usage: settings-fault short [N]");
    g_faults.cut = static_cast<size_t>(n);
  } else if (r.args.size() == 2 && r.args[1] == "badlen") {
    g_faults.badlen = true;
  } else if (r.args.size() == 2 && r.args[1] == "off") {
    g_faults = {};
  } else {
    return ControlResult::error("usage: settings-fault short [N] | badlen | off");
  }
  return ControlResult::success();
}

// Each family's Get and Set command, exactly (sub2 included).
#define KV_FAMILY_HANDLERS(tag, get, set, sub2)                                                     \
  const RegisterHandler reg_get_##tag({"settings-get-" #tag, get, 0xFF, 0x00, sub2, true, on_get}); \
  const RegisterHandler reg_set_##tag({"settings-set-" #tag, set, 0xFF, 0x00, sub2, true, on_set});

KV_FAMILY_HANDLERS(symbol, 0xC6, 0x85, 0x00)
KV_FAMILY_HANDLERS(output, 0xCC, 0x8B, 0x00)
KV_FAMILY_HANDLERS(bluetooth, 0xD9, 0x98, 0x00)
KV_FAMILY_HANDLERS(rs232, 0xC3, 0x82, 0x00)
KV_FAMILY_HANDLERS(ps2, 0xC3, 0x82, 0x01)
KV_FAMILY_HANDLERS(usbhid, 0xC3, 0x82, 0x02)
KV_FAMILY_HANDLERS(usbcom, 0xC3, 0x82, 0x03)
KV_FAMILY_HANDLERS(emulation, 0xC3, 0x82, 0x04)
KV_FAMILY_HANDLERS(operation, 0xC9, 0x88, 0x00)
KV_FAMILY_HANDLERS(wifi_system, 0xE2, 0xA1, 0x00)
KV_FAMILY_HANDLERS(wifi_scanning, 0xDF, 0x9E, 0x00)
KV_FAMILY_HANDLERS(wifi, 0xDC, 0x9B, 0x00)
#undef KV_FAMILY_HANDLERS

const RegisterControl reg_setting_set(
    {"setting-set", "setting-set FAMILY GROUP ITEM [HEX]",
     "stores a setting value (any length; no HEX: empty). FAMILY is a name (symbol, output, bluetooth, rs232, ps2, "
     "usbhid, usbcom, emulation, operation, wifi-system, wifi-scanning, wifi) or the Get command bytes (C30001)",
     cmd_setting_set});
const RegisterControl reg_setting_get({"setting-get", "setting-get FAMILY GROUP ITEM",
                                       "answers 'ok HEX' with the stored (or default) value", cmd_setting_get});
const RegisterControl reg_settings_fault(
    {"settings-fault", "settings-fault short [N] | badlen | off",
     "settings Get answers: cut N bytes (default 1) off the end, or announce one byte more per entry; off ends both",
     cmd_settings_fault});

}  // namespace
}  // namespace kvsim
