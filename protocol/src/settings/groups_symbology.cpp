// Symbology groups: one masked Set/Get pair per symbology (SYMBOL_SET /
// SYMBOL_GET), the one-byte pairs, and the tool build's numbered groups.
#include "protocol/api_settings.h"
#include "setting_group_engine.h"

using namespace kv::proto::settings;

namespace {

// Every group in this file uses these three command names; what tells one symbology's items from
// another is the group byte each item carries, 0x00 for Code39 through 0x20 for DataBar.
constexpr GroupRows kSymbolRows{"SYMBOL_GET", "SYMBOL_GET_REPLY", "SYMBOL_SET"};

// Field i of a byte record, selected by bit 1 << i.
constexpr FieldDef f(uint16_t i, Accept a) { return field(i, 1u << i, a); }
// f01(i) is field i with bit 1 << i, accepting only 0 or 1. For example, f01(5) is byte 5,
// selected by bit 0x20.
constexpr FieldDef f01(uint16_t i) { return f(i, range(0, 1)); }
// A lower/upper pair at fields i and i + 1.
constexpr ItemDef pair_item(uint8_t group, uint8_t item_no, uint16_t i, uint16_t hi, Build b = Build::Both) {
  // Both fields take 1..hi and the item carries kPairBounds. pair_item(0x00, 0x02, 6, 98) gives
  // byte 6 with bit 0x40 and byte 7 with bit 0x80, so a pair always uses two consecutive offsets
  // and bits, and the next field starts at i + 2.
  return item(group, item_no, {f(i, range(1, hi)), f(static_cast<uint16_t>(i + 1), range(1, hi))}, kPairBounds, b);
}

// N is deduced from the item array. Every multi-field symbology group goes through masked and so
// gets read_first_same_mask.
template <size_t N>
constexpr GroupDef masked(const char* name, const ItemDef (&items)[N], uint16_t size) {
  return group(name, kSymbolRows, items, size).read_first_same_mask();
}

// ---- the fifteen pairs of both builds
constexpr ItemDef kCode39Items[] = {
    item(0x00, 0x01, {f(0, range(0, 2)), f01(1), f01(2), f01(3), f01(4), f01(5)}),
    pair_item(0x00, 0x02, 6, 98),
    item(0x00, 0x04, {f(8, range(0, 3))}),
};
// With nothing selected the Get still sends an empty request.
constexpr GroupDef kCode39 = masked("Code39", kCode39Items, 9).empty_get_sends();

constexpr ItemDef kCodabarItems[] = {
    item(0x01, 0x01, {f(0, range(0, 3)), f(1, range(0, 4)), f01(2), f01(3)}),
    pair_item(0x01, 0x02, 4, 98),
    item(0x01, 0x03, {f(6, range(0, 6))}),
};
// Codabar uses bytes 0..3, the pair at 4 and 5, and byte 6. The size 7 is one past its last field,
// and every size passed to masked here is counted the same way.
constexpr GroupDef kCodabar = masked("Codabar", kCodabarItems, 7);

constexpr ItemDef kUPCItems[] = {
    item(0x02, 0x01, {f01(0), f01(1), f01(2), f01(3), f01(4), f01(5)}),
    item(0x02, 0x02, {f(6, range(0, 3)), f01(7), f01(8)}),
};
// Items 01 and 02 fill bytes 0..5 and 6..8 with no pair, giving size 9.
constexpr GroupDef kUPC = masked("UPC", kUPCItems, 9);

constexpr ItemDef kEANItems[] = {
    item(0x03, 0x01, {f01(0), f01(1), f01(2), f01(3)}),
    item(0x03, 0x02, {f(4, range(0, 3)), f01(5), f01(6)}),
    item(0x03, 0x04, {f(7, range(0, 7))}),
};
// Item numbers go 01, 02, 04, as in Code39. Bytes 0..7 give size 8.
constexpr GroupDef kEAN = masked("EAN", kEANItems, 8);

// IATA and Interleaved25 read their one item whatever the mask.
constexpr ItemDef kIATAItems[] = {
    item(0x04, 0x01, {f01(0), f(1, range(0, 4)), f01(2), f01(3)}, kAlwaysGet),
};
// IATA, Interleaved25 and Code25 share group byte 0x04 and differ only by item numbers: 01, 03,
// and 07 with 08.
constexpr GroupDef kIATA = masked("IATA", kIATAItems, 4);

constexpr ItemDef kInterleaved25Items[] = {
    item(0x04, 0x03, {f01(0), f(1, range(0, 2)), f01(2)}, kAlwaysGet),
};
constexpr GroupDef kInterleaved25 = masked("Interleaved25", kInterleaved25Items, 3);

constexpr ItemDef kCode25Items[] = {
    item(0x04, 0x07, {f01(0), f01(1)}),
    pair_item(0x04, 0x08, 2, 98),
};
// Code25 has bytes 0 and 1 from item 07, then the pair at bytes 2 and 3.
constexpr GroupDef kCode25 = masked("Code25", kCode25Items, 4);

constexpr ItemDef kCode11Items[] = {
    item(0x05, 0x01, {f(0, range(0, 2)), f01(1)}),
    pair_item(0x05, 0x02, 2, 98),
};
constexpr GroupDef kCode11 = masked("Code11", kCode11Items, 4);

constexpr ItemDef kCode93Items[] = {
    item(0x06, 0x01, {f01(0)}),
    pair_item(0x06, 0x02, 1, 98),
};
// Code93's pair starts at byte 1, so its bits are 0x2 and 0x4.
constexpr GroupDef kCode93 = masked("Code93", kCode93Items, 3);

constexpr ItemDef kMSIPlesseyItems[] = {
    item(0x07, 0x01, {f(0, range(0, 2)), f01(1)}),
    pair_item(0x07, 0x02, 2, 98),
};
constexpr GroupDef kMSIPlessey = masked("MSIPlessey", kMSIPlesseyItems, 4);

// Item 1 carries one value byte in the tool build, two in the scan build;
// the later fields move up by one there.
constexpr ItemDef kCode128Items[] = {
    item(0x08, 0x01, {f01(0)}, 0, Build::Tool),
    pair_item(0x08, 0x02, 1, 98, Build::Tool),
    item(0x08, 0x03, {f01(3)}, 0, Build::Tool),
    item(0x08, 0x01, {f01(0), f01(1)}, 0, Build::Scan),
    pair_item(0x08, 0x02, 2, 98, Build::Scan),
    item(0x08, 0x03, {f01(4)}, 0, Build::Scan),
};
// The size comes from Code128Settings: 4 in the tool build and 5 in the scan build. This matches
// the Build::Tool or Build::Scan entries, which put item 03 at byte 3 or byte 4.
constexpr GroupDef kCode128 = masked("Code128", kCode128Items, sizeof(Code128Settings));

constexpr ItemDef kUKPlesseyItems[] = {
    item(0x09, 0x01, {f01(0), f01(1), f01(2)}),
    pair_item(0x09, 0x02, 3, 98),
};
// UKPlessey, like Code39, still sends a Get with nothing selected.
constexpr GroupDef kUKPlessey = masked("UKPlessey", kUKPlesseyItems, 5).empty_get_sends();

constexpr ItemDef kTelepenItems[] = {
    item(0x0A, 0x01, {f01(0), f01(1)}),
    pair_item(0x0A, 0x02, 2, 98),
};
constexpr GroupDef kTelepen = masked("Telepen", kTelepenItems, 4);

constexpr ItemDef kDataBarItems[] = {pair_item(0x20, 0x01, 0, 74)};
// DataBar's pair is its whole record, bytes 0 and 1, with upper bound 74 instead of 98.
constexpr GroupDef kDataBar = masked("DataBar", kDataBarItems, 2);

// One-byte groups: item 01 of the group, never read before writing.
constexpr ItemDef kCompositeItems[] = {item(0x21, 0x01, {f01(0)})};
// This group is built with group rather than masked, so it has no read_first_same_mask. Its
// one-byte record goes through set_byte and get_byte by way of KV_BYTE_PAIR.
constexpr GroupDef kComposite = group("CompositeCodes", kSymbolRows, kCompositeItems, 1);

// Each record type must be exactly the byte count handed to its group, so that the field offsets
// stay inside the caller's record. A layout change in a public record type fails here at compile
// time.
static_assert(sizeof(Code39Settings) == 9 && sizeof(CodabarSettings) == 7 && sizeof(UPCSettings) == 9);
static_assert(sizeof(EANSettings) == 8 && sizeof(IATASettings) == 4 && sizeof(Interleaved25Settings) == 3);
static_assert(sizeof(Code25Settings) == 4 && sizeof(Code11Settings) == 4 && sizeof(Code93Settings) == 3);
static_assert(sizeof(MSIPlesseySettings) == 4 && sizeof(UKPlesseySettings) == 5 && sizeof(TelepenSettings) == 4);
// Code128Settings follows the same build split as its item table: 5 bytes in the scan build, 4 in
// the tool build.
static_assert(sizeof(DataBarSettings) == 2 && sizeof(Code128Settings) == (kThisBuild == Build::Scan ? 5 : 4));

#if !KV_SCAN_BUILD
// ---- the tool build's numbered groups
// A 16-bit lower/upper pair at byte offsets o and o + 2, fields i and i + 1.
constexpr ItemDef pair16_item(uint8_t group, uint8_t item_no, uint16_t o, uint32_t i, uint16_t hi) {
  // Each value takes two bytes via field16, so o advances by 2 while the bit advances by 1.
  // pair16_item(0x30, 0x03, 2, 2, 7089) gives bytes 2..3 with bit 0x4 and bytes 4..5 with bit 0x8,
  // each accepting 1..7089.
  return item(group, item_no,
              {field16(o, 1u << i, range(1, hi)), field16(static_cast<uint16_t>(o + 2), 1u << (i + 1), range(1, hi))},
              kPairBounds);
}
// Group 24's pair takes bytes 0 and 1 with upper bound 160.
constexpr ItemDef kGroup24Items[] = {pair_item(0x24, 0x01, 0, 160)};
constexpr GroupDef kGroup24 = masked("SymbologyGroup24", kGroup24Items, 2);
// This is a separate group for item 05 of group byte 0x08, which kCode128Items does not list.
constexpr ItemDef kCode128Item5Items[] = {pair_item(0x08, 0x05, 0, 98)};
constexpr GroupDef kCode128Item5 = masked("Code128Item5", kCode128Item5Items, 2);
constexpr ItemDef kGroup25Items[] = {pair_item(0x25, 0x01, 0, 81)};
constexpr GroupDef kGroup25 = masked("SymbologyGroup25", kGroup25Items, 2);
constexpr ItemDef kGroup30Items[] = {
    item(0x30, 0x02, {f01(0), f(1, range(0, 2))}),
    pair16_item(0x30, 0x03, 2, 2, 7089),
};
// Bytes 0 and 1 come from item 02, then the 16-bit pair fills bytes 2..5, giving size 6.
constexpr GroupDef kGroup30 = masked("SymbologyGroup30", kGroup30Items, 6);
constexpr ItemDef kGroup31Items[] = {
    item(0x31, 0x01, {f01(0), f(1, range(0, 2))}),
    pair16_item(0x31, 0x02, 2, 2, 3116),
};
constexpr GroupDef kGroup31 = masked("SymbologyGroup31", kGroup31Items, 6);
constexpr ItemDef kGroup32Items[] = {pair_item(0x32, 0x01, 0, 150)};
constexpr GroupDef kGroup32 = masked("SymbologyGroup32", kGroup32Items, 2);
constexpr ItemDef kGroup33Items[] = {
    item(0x33, 0x01, {f01(0), f(1, range(0, 2))}),
    pair16_item(0x33, 0x02, 2, 2, 3832),
};
constexpr GroupDef kGroup33 = masked("SymbologyGroup33", kGroup33Items, 6);
// Group 34 is only a 16-bit pair: bytes 0..1 with bit 0x1 and bytes 2..3 with bit 0x2, giving size
// 4.
constexpr ItemDef kGroup34Items[] = {pair16_item(0x34, 0x01, 0, 0, 7833)};
constexpr GroupDef kGroup34 = masked("SymbologyGroup34", kGroup34Items, 4);

// Group 51: a mode 0..3 travels as three bytes.
constexpr uint8_t kModeBytes[4][3] = {{0x00, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x00, 0x7F, 0xFF}, {0x01, 0x00, 0xFF}};

// encode_mode writes row mode of kModeBytes as the three value bytes. For mode 2 that is 00 7F FF.
int32_t encode_mode(const EncodeArgs& a, uint16_t*) {
  const uint8_t mode = a.record[0];
  // Refusing any mode above 3 keeps the row index inside the four-row table, whatever the field
  // check let through.
  if (mode > 3) return KV_ERR_ARGUMENT;
  for (int i = 0; i < 3; ++i) a.out[i] = kModeBytes[mode][i];
  return KV_OK;
}

// decode_mode maps the three bytes back to a mode by matching them against the kModeBytes rows.
size_t decode_mode(const DecodeArgs& a, int32_t* rc) {
  const uint8_t b0 = value_byte(a, 0), b1 = value_byte(a, 1), b2 = value_byte(a, 2);
  int mode = -1;
  // A first byte of 1 can only give mode 3 (01 00 FF). For any other first byte, only the second
  // and third bytes are compared; for example, 00 00 00 gives mode 1.
  if (b0 == 1) {
    if (b1 == 0x00 && b2 == 0xFF) mode = 3;
  } else if (b1 == 0xFF && b2 == 0xFF) {
    mode = 0;
  } else if (b1 == 0x00 && b2 == 0x00) {
    mode = 1;
  } else if (b1 == 0x7F && b2 == 0xFF) {
    mode = 2;
  }
  // An unmatched pattern, such as 01 FF FF, sets rc and leaves record[0] untouched.
  if (mode < 0) {
    *rc = KV_ERR_ARGUMENT;  // the caller's byte stays as it was
  } else {
    a.record[0] = static_cast<uint8_t>(mode);
  }
  // Three bytes are consumed whether or not a mode was found, so the walk stays on the entry's
  // boundary.
  return 3;
}

// The field accepts 0..3, and the codec turns it into the 3-byte wire value while the record stays
// one byte.
constexpr ItemDef kGroup51Items[] = {coded_item(0x51, 0x01, 3, {f(0, range(0, 3))}, Codec{encode_mode, decode_mode})};
// Groups 51..54 are one-byte records built with group directly and reached through KV_BYTE_PAIR.
constexpr GroupDef kGroup51 = group("SymbologyGroup51", kSymbolRows, kGroup51Items, 1);
constexpr ItemDef kGroup52Items[] = {item(0x52, 0x01, {f01(0)})};
constexpr GroupDef kGroup52 = group("SymbologyGroup52", kSymbolRows, kGroup52Items, 1);
constexpr ItemDef kGroup53Items[] = {item(0x53, 0x01, {f01(0)})};
constexpr GroupDef kGroup53 = group("SymbologyGroup53", kSymbolRows, kGroup53Items, 1);
constexpr ItemDef kGroup54Items[] = {item(0x54, 0x01, {f01(0)})};
constexpr GroupDef kGroup54 = group("SymbologyGroup54", kSymbolRows, kGroup54Items, 1);

static_assert(sizeof(SymbologyGroup30Settings) == 6 && sizeof(SymbologyGroup31Settings) == 6);
static_assert(sizeof(SymbologyGroup33Settings) == 6 && sizeof(SymbologyGroup34Settings) == 4);
#endif

}  // namespace

// Each expansion defines exported SetName and GetName, which take the record pointer and mask and
// forward them with the group to set_group or get_group inside kv::guarded, with KV_ERR_FAILED as
// its code.
#define KV_MASKED_PAIR(Name, Record, Group)                                                     \
  KV_PROTO_API int32_t Set##Name(HConnect h, const Record* s, uint32_t mask) {                 \
    return kv::guarded(KV_ERR_FAILED, [&] { return set_group(Group, h, s, mask); });           \
  }                                                                                             \
  KV_PROTO_API int32_t Get##Name(HConnect h, Record* s, uint32_t mask) {                       \
    return kv::guarded(KV_ERR_FAILED, [&] { return get_group(Group, h, s, mask); });           \
  }

// The byte variant has no mask: its value is a single byte pointer passed to set_byte or get_byte.
#define KV_BYTE_PAIR(Name, Group)                                                         \
  KV_PROTO_API int32_t Set##Name(HConnect h, const uint8_t* v) {                         \
    return kv::guarded(KV_ERR_FAILED, [&] { return set_byte(Group, h, v); });            \
  }                                                                                       \
  KV_PROTO_API int32_t Get##Name(HConnect h, uint8_t* v) {                               \
    return kv::guarded(KV_ERR_FAILED, [&] { return get_byte(Group, h, v); });            \
  }

// Name, record type and group must belong together here; the record type is the one whose size the
// static_asserts check against that group's count.
KV_MASKED_PAIR(Code39, Code39Settings, kCode39)
KV_MASKED_PAIR(Codabar, CodabarSettings, kCodabar)
KV_MASKED_PAIR(UPC, UPCSettings, kUPC)
KV_MASKED_PAIR(EAN, EANSettings, kEAN)
KV_MASKED_PAIR(IATA, IATASettings, kIATA)
KV_MASKED_PAIR(Interleaved25, Interleaved25Settings, kInterleaved25)
KV_MASKED_PAIR(Code25, Code25Settings, kCode25)
KV_MASKED_PAIR(Code11, Code11Settings, kCode11)
KV_MASKED_PAIR(Code93, Code93Settings, kCode93)
KV_MASKED_PAIR(MSIPlessey, MSIPlesseySettings, kMSIPlessey)
KV_MASKED_PAIR(Code128, Code128Settings, kCode128)
KV_MASKED_PAIR(UKPlessey, UKPlesseySettings, kUKPlessey)
KV_MASKED_PAIR(Telepen, TelepenSettings, kTelepen)
KV_MASKED_PAIR(DataBar, DataBarSettings, kDataBar)
KV_BYTE_PAIR(CompositeCodes, kComposite)

#if !KV_SCAN_BUILD
KV_MASKED_PAIR(SymbologyGroup24, SymbologyGroup24Settings, kGroup24)
KV_MASKED_PAIR(Code128Item5, Code128Item5Settings, kCode128Item5)
KV_MASKED_PAIR(SymbologyGroup25, SymbologyGroup25Settings, kGroup25)
KV_MASKED_PAIR(SymbologyGroup30, SymbologyGroup30Settings, kGroup30)
KV_MASKED_PAIR(SymbologyGroup31, SymbologyGroup31Settings, kGroup31)
KV_MASKED_PAIR(SymbologyGroup32, SymbologyGroup32Settings, kGroup32)
KV_MASKED_PAIR(SymbologyGroup33, SymbologyGroup33Settings, kGroup33)
KV_MASKED_PAIR(SymbologyGroup34, SymbologyGroup34Settings, kGroup34)
KV_BYTE_PAIR(SymbologyGroup51, kGroup51)
KV_BYTE_PAIR(SymbologyGroup52, kGroup52)
KV_BYTE_PAIR(SymbologyGroup53, kGroup53)
KV_BYTE_PAIR(SymbologyGroup54, kGroup54)
#endif
