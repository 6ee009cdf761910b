// First-generation converters and parameter exports over the test map.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "scanvira/converters.h"
#include "scanvira/lookups.h"
#include "scanvira_fixture.h"

using namespace kv::scanvira;
using sv_test::MapTest;

namespace {

// Test fixture over the map: select picks one of three configurations by host-list name, and get
// and put reach a parameter by name through index_of, while the tests check the raw bytes through
// image and offset_of.
class Converters : public MapTest {
 protected:
  // Selects the configuration of a host list: HOST_AD, HOST_AD_OLD or HOST_RS.
  void select(const char* host_list) {
    int r;
    if (std::strcmp(host_list, "HOST_AD") == 0) {
      r = SelectConfiguration("ZEVO", "KESTRAVON F384", "2.00");
    } else if (std::strcmp(host_list, "HOST_AD_OLD") == 0) {
      // The old host list passes its whole name as one text, with no second text.
      r = SelectConfiguration("ZEVO KESTRAVON F344", nullptr, "1.00");
    } else {
      r = SelectConfiguration("ZEVO", "KESTRAVON F314", "1.00");
    }
    // This ASSERT_EQ returns only from select, not from the test, so a test goes on after a failed
    // selection and its later checks fail too.
    ASSERT_EQ(r, 0) << host_list;
  }
  int get(const char* name) { return get_ConfigParam(index_of(name)); }
  int put(const char* name, int value) { return put_ConfigParam(index_of(name), value); }
};

}  // namespace

TEST_F(Converters, TriggerModePresentationTimesAndFixedBytes) {
  select("HOST_AD");
  // TriggerMode keeps a byte code, not the index; the modes table below maps each index to its
  // byte.
  const int mode = offset_of("TriggerMode"), reread = offset_of("RereadDelay");
  image(mode) = 3;
  EXPECT_EQ(get("TriggerMode"), 1) << "a byte outside the table";
  // Writing index 0 writes byte 9 to TriggerMode and also moves RereadDelay from 0 to 2, which
  // this zero makes visible.
  image(reread) = 0;
  EXPECT_EQ(put("TriggerMode", 0), 0);
  EXPECT_EQ(image(mode), 9);
  EXPECT_EQ(image(reread), 2);
  image(reread) = 0;
  // Only indices 0 to 8 exist, so 9 is refused with 19.
  EXPECT_EQ(put("TriggerMode", 9), 19) << "outside the range";
  EXPECT_EQ(image(reread), 0) << "a refused index changes nothing";
  // Index k writes modes[k] and reads back as k, e.g. k = 3 writes byte 6, so each of the nine
  // codes round-trips.
  const uint8_t modes[] = {9, 0, 2, 6, 8, 1, 7, 5, 4};
  for (int k = 0; k < 9; ++k) {
    ASSERT_EQ(put("TriggerMode", k), 0);
    EXPECT_EQ(image(mode), modes[k]) << k;
    EXPECT_EQ(get("TriggerMode"), k) << k;
  }

  // Byte 7 reads as 3 and index 5 writes 11; both fit byte = 2 × index + 1.
  image(offset_of("BTDisVisionTimeout")) = 7;
  EXPECT_EQ(get("BTDisVisionTimeout"), 3);
  EXPECT_EQ(put("BTDisVisionTimeout", 5), 0);
  EXPECT_EQ(image(offset_of("BTDisVisionTimeout")), 11);
  image(offset_of("TransmisionTimes")) = 4;
  EXPECT_EQ(get("TransmisionTimes"), 3);

  const int pres = offset_of("PRESENTATION");
  struct P {
    uint8_t byte;
    int index;
  } reads[] = {{1, 2}, {8, 1}, {0, 0}, {2, 0}};
  for (const P& r : reads) {
    image(pres) = r.byte;
    EXPECT_EQ(get("PRESENTATION"), r.index) << int(r.byte);
  }
  const P writes[] = {{8, 1}, {1, 2}, {2, 0}};
  for (const P& w : writes) {
    ASSERT_EQ(put("PRESENTATION", w.index), 0);
    EXPECT_EQ(image(pres), w.byte) << w.index;
  }

  // The buzzer volume lives in byte 1105 whatever the parameter's offset.
  const P volumes[] = {{1, 0}, {5, 1}, {15, 2}};
  for (const P& v : volumes) {
    ASSERT_EQ(put("eBuzzerVolume", v.index), 0);
    EXPECT_EQ(image(kBuzzerVolumeByte), v.byte);
    EXPECT_EQ(get("eBuzzerVolume"), v.index);
  }
  // Index 3 is past the three volumes and writes 0; an unknown byte such as 7 reads back as index
  // 0.
  ASSERT_EQ(put("eBuzzerVolume", 3), 0);
  EXPECT_EQ(image(kBuzzerVolumeByte), 0);
  image(kBuzzerVolumeByte) = 7;
  EXPECT_EQ(get("eBuzzerVolume"), 0);

  // The signal level counts only with the HID quality switch on.
  const int rssi = offset_of("BTMinRSSI"), qc = offset_of("BTHidpQCEnable");
  // Level 3 writes 234 and switches the quality check on; level 0 only switches it off and leaves
  // 234 in place.
  ASSERT_EQ(put("BTMinRSSI", 3), 0);
  EXPECT_EQ(image(rssi), 234);
  EXPECT_EQ(image(qc), 1);
  EXPECT_EQ(get("BTMinRSSI"), 3);
  ASSERT_EQ(put("BTMinRSSI", 0), 0);
  EXPECT_EQ(image(qc), 0);
  EXPECT_EQ(image(rssi), 234);
  EXPECT_EQ(get("BTMinRSSI"), 0);
  image(qc) = 1;
  // 231 matches no level, so it reads 0 even with the switch on.
  image(rssi) = 231;
  EXPECT_EQ(get("BTMinRSSI"), 0);
}

TEST_F(Converters, OutputInterfaceByHostList) {
  struct Case {
    const char* hosts;
    int index;
    // OI NB UM IBM LE KL KS U3 as written (-1: untouched, left at 0xEE)
    int bytes[8];
    int reads;  // the index that reads back
  } cases[] = {
      {"HOST_AD_OLD", 18, {1, 1, -1, -1, -1, 16, -1, -1}, 3},
      {"HOST_AD_OLD", 3, {1, 1, -1, -1, -1, 0, -1, -1}, 3},
      {"HOST_AD_OLD", 7, {3, -1, -1, 112, -1, -1, -1, -1}, 7},
      {"HOST_AD_OLD", 17, {3, -1, -1, 128, -1, -1, -1, -1}, 17},
      {"HOST_AD_OLD", 6, {2, -1, 1, -1, -1, -1, -1, -1}, 6},
      {"HOST_AD", 5, {1, 0, -1, -1, -1, 0, 1, -1}, 5},
      {"HOST_AD", 6, {4, -1, -1, -1, 1, -1, -1, -1}, 6},
      {"HOST_AD", 18, {-1, -1, -1, -1, -1, -1, -1, -1}, -1},  // not in the table: nothing
      {"HOST_RS", 3, {6, -1, -1, -1, -1, -1, -1, -1}, 3},
      {"HOST_RS", 10, {2, -1, 0, -1, -1, -1, -1, 1}, 10},
      {"HOST_RS", 8, {2, -1, 0, -1, -1, -1, -1, 0}, 8},
      {"HOST_RS", 0, {7, -1, -1, -1, -1, -1, -1, -1}, 0},
  };
  // The null entry stands for the third USB variant byte, which has no parameter name and is
  // reached by its fixed offset.
  const char* names[] = {"OutputInterface", "NotebookKB", "UsbMergeData", "IBMKeyBoardModel",
                         "LaserEmulation",  "KeyboardLayout", "KBSlowOutput", nullptr};
  for (const Case& c : cases) {
    select(c.hosts);
    std::vector<int> offsets;
    for (const char* n : names) offsets.push_back(n ? offset_of(n) : kThirdUsbVariantByte);
    // 0xEE in every byte tells a byte the put left alone from one it wrote, even when the written
    // value is 0.
    for (int off : offsets) image(off) = 0xEE;
    // Even an index missing from the table returns 0; the HOST_AD row for 18 shows nothing is
    // written.
    EXPECT_EQ(put("OutputInterface", c.index), 0);
    for (int b = 0; b < 8; ++b) {
      const int want = c.bytes[b] < 0 ? 0xEE : c.bytes[b];
      EXPECT_EQ(image(offsets[static_cast<size_t>(b)]), want) << c.hosts << " index " << c.index << " byte " << b;
    }
    // Under HOST_AD_OLD, indices 18 and 3 differ only in KeyboardLayout (16 against 0) and both
    // read back as 3.
    if (c.reads >= 0) {
      EXPECT_EQ(get("OutputInterface"), c.reads) << c.hosts << " index " << c.index;
    }
  }
  // A combination no row has reads as 0; OI 7 always does.
  select("HOST_AD");
  // OutputInterface byte 5 with the other bytes as the last case left them.
  image(offset_of("OutputInterface")) = 5;
  EXPECT_EQ(get("OutputInterface"), 0);
}

TEST_F(Converters, DefaultTestsAndTheBluetoothName) {
  select("HOST_AD");
  uint8_t* def = GetDefaultBuffer();
  const int pin = offset_of("BTPinCode");
  image(pin) = 0x00;
  def[pin] = 0xFF;
  // The image byte 00 against the default's FF ends the comparison at once, so the later bytes are
  // never compared.
  EXPECT_EQ(IfDefaultValue(index_of("BTPinCode"), 8), 1) << "00 against FF ends the comparison as default";
  image(pin) = 0x31;
  def[pin] = 0x31;
  image(pin + 1) = 0x32;
  def[pin + 1] = 0x33;
  // The first byte matches, the second differs (32 against 33), so the field is not at its
  // default.
  EXPECT_EQ(IfDefaultValue(index_of("BTPinCode"), 8), 0);
  EXPECT_EQ(IfDefaultValue(index_of("TriggerMode") + 100, 1), -1);
  EXPECT_EQ(IfDefaultValue(0, 4), 1) << "offset 4 or below";

  // Texts compare as far as their length byte says.
  const int pre = offset_of("Preamble");
  // Both length bytes say 2, so only "AB" is compared and the differing tails are ignored; length
  // 3 against 2 then counts as a difference.
  std::memcpy(&image(pre), "\x02" "ABxx", 5);
  std::memcpy(def + pre, "\x02" "AByy", 5);
  EXPECT_EQ(IfDefaultValueByName(u"Preamble", 16), 1);
  def[pre] = 3;
  EXPECT_EQ(IfDefaultValueByName(u"Preamble", 16), 0);
  image(pre) = 0;
  def[pre] = 0;
  EXPECT_EQ(IfDefaultValueByName(u"Preamble", 16), 1);
  EXPECT_EQ(IfDefaultValueByName(u"NoSuchParameter", 1), -1);

  // The generated name: the host's last word and BTLocalAddr, second byte first.
  image(offset_of("BTLocalAddr")) = 0x34;
  // Address bytes 34 12 give "1234", preceded by F384 from the host name "KESTRAVON F384".
  image(offset_of("BTLocalAddr") + 1) = 0x12;
  EXPECT_STREQ(get_eBTDevName(), "F384-1234");
  EXPECT_EQ(IfDefaultValueByName(u"BTDevName", 15), 1);
  EXPECT_EQ(put_eBTDevName("My Scanner Name That Is Long"), 0);
  // The text is cut after its 16th character, "My Scanner Name " with its trailing space.
  EXPECT_STREQ(get_eBTDevName(), "My Scanner Name ") << "16 characters and the field's end zero";
  EXPECT_EQ(IfDefaultValueByName(u"BTDevName", 15), 0);
  EXPECT_EQ(put_eBTDevName("F384-1234"), 0);
  // Storing the generated name writes a zero first byte, and reading builds the name from the
  // address again.
  EXPECT_EQ(image(offset_of("BTDevName")), 0) << "the generated name is stored as none";
  EXPECT_STREQ(get_eBTDevName(), "F384-1234");

  // put_chars: an empty text zeroes the field.
  EXPECT_EQ(put_chars(u"Preamble", reinterpret_cast<const uint8_t*>("\x03XYZ"), 4), 0);
  EXPECT_EQ(std::memcmp(&image(pre), "\x03XYZ", 4), 0);
  // An empty text zeroes all 4 bytes, the length byte included.
  EXPECT_EQ(put_chars(u"Preamble", reinterpret_cast<const uint8_t*>(""), 4), 0);
  EXPECT_EQ(std::memcmp(&image(pre), "\0\0\0\0", 4), 0);
}

TEST_F(Converters, MaskStaysInsideTheCallersSize) {
  uint8_t untouched[8];
  // Before any configuration is selected, GetMask returns 0.
  EXPECT_EQ(GetMask(untouched, 8, 0), 0) << "nothing selected";
  select("HOST_AD");
  // Exactly 2048 bytes on the heap: a mark past them is caught by the sanitizer.
  std::unique_ptr<uint8_t[]> mask(new uint8_t[2048]);
  std::memset(mask.get(), 0xAA, 2048);
  // GetMask returns 3000 although only 2048 bytes were given, while it writes only inside those
  // bytes.
  const int highest = GetMask(mask.get(), 2048, 0);
  EXPECT_EQ(highest, 3000) << "the highest cell offset, past the caller's size";
  EXPECT_EQ(mask[static_cast<size_t>(offset_of("TriggerMode"))], 1);
  EXPECT_EQ(mask[1536], 1);
  EXPECT_EQ(mask[0], 0);
  // The 0xAA fill is gone: each byte inside the size is written, 1 for a marked cell and 0 for
  // every other.
  EXPECT_EQ(mask[static_cast<size_t>(offset_of("BTDevName") + 1)], 0) << "a name at its default: the cell's byte only";

  std::vector<uint8_t> full(4096, 0);
  image(offset_of("BTDevName")) = 'X';
  GetMask(full.data(), 4096, 0);
  EXPECT_EQ(full[3000], 1);
  // Byte 2048 can only be seen with a buffer larger than 2048.
  EXPECT_EQ(full[2048], 1) << "the prefix text";
  for (int k = 0; k < 16; ++k) EXPECT_EQ(full[static_cast<size_t>(offset_of("BTDevName") + k)], 1) << k;
  // A name that is not at its default marks its 16 bytes and not the 17th.
  EXPECT_EQ(full[static_cast<size_t>(offset_of("BTDevName") + 16)], 0);
}
