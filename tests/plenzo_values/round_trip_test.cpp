// Every value of the shipped map survives the way a configuration file
// takes: store into the library, SaveConfigFileAs, OpenConfFile, load. Each
// candidate value is set on its own row; afterwards every row of the
// model's pages reads as before (so a store that writes a wrong parameter
// shows too).
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "plenzo/rules/display_bytes.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "values_support.h"

namespace kv::test {
namespace {

using plenzo::scan_binding;
using kv::scan::SettingCell;

// Rows whose texts a load rewrites or that carry no value of their own; each
// is checked where named.
const std::map<std::string, std::string> kRewritten = {
    {"ID_READABLE", "always loads \"Auto\""},
    {"ID_TS_SETDATE", "loads the present time"},
    {"ID_KB_SUFFIX", "one suffix pair; SuffixPairsRoundTrip"},
    {"ID_SERI_SUFFIX", "one suffix pair; SuffixPairsRoundTrip"},
    {"ID_DW_RULE", "the rule count goes with the rule list (rule codec tests)"},
};

struct Row {
  std::string key;
  int32_t id;
  SettingCell* cell;
};

struct Candidate {
  std::u16string current;
  std::u16string user;
};

class RoundTrip : public ValuesTest {
 protected:
  // The rows of the current model's pages that the value pass writes.
  std::vector<Row> page_rows() {
    std::vector<Row> out;
    std::set<int32_t> seen;
    const kv::scan::TreeRow* tree = plenzo::current_tab_list();
    EXPECT_NE(tree, nullptr);
    if (tree == nullptr) return out;
    for (int r = 0; r < kv::scan::kTreeRows && tree[r].text[0] != 0; ++r) {
      // The batch page's settings are the batch page's to write.
      if (tree[r].tab < 0 || u8(tree[r].text).find("Batch Reading") != std::string::npos) continue;
      const kv::scan::ConfTab* tab = plenzo::conf_tab(tree[r].tab);
      for (int32_t cell_id : tab->cells) {
        if (cell_id == 0) break;
        SettingCell* c = rows.row(cell_id);
        if (c == nullptr || !seen.insert(cell_id).second) continue;
        out.push_back({key_of(cell_id), cell_id, c});
      }
    }
    return out;
  }

  std::string key_of(int32_t cell_id) {
    for (const char* key : kKeys)
      if (id(u16(key).c_str()) == cell_id) return key;
    return "#" + std::to_string(cell_id);
  }

  // The library value of option k where the value pass converts it.
  int library_value(const std::string& key, int k) {
    if (key == "ID_TS_DATETIME") return 3 - k;
    if (key == "ID_BT_RADIOBEEP") return k == 0 ? 1 : 0;
    return k;
  }

  // Whether scan's converter takes option k of a row: put_ConfigParam
  // answers 0 and get_ConfigParam reads the value back. The image is put
  // back afterwards.
  bool accepted(const Row& row, int k) {
    std::vector<uint8_t> before(image(), image() + 4096);
    int v = library_value(row.key, k);
    bool ok = scan_binding().put_ConfigParam(row.cell->param, v) == 0 &&
              (scan_binding().get_ConfigParam(row.cell->param) & 0xFF) == v;
    std::copy(before.begin(), before.end(), image());
    return ok;
  }

  // The same for a number; a parameter that the version lacks holds none.
  bool number_accepted(const Row& row, int v, bool wide) {
    std::vector<uint8_t> before(image(), image() + 4096);
    const auto& t = scan_binding();
    bool two = wide && plenzo::is_2d_library_loaded() && u8(row.cell->caption).find("imum Length") != std::string::npos;
    if (two)
      t.Put2ByteParam(row.cell->param, v);
    else
      t.put_ConfigParam(row.cell->param, v);
    int back = two ? t.Get2ByteParam(row.cell->param) : t.get_ConfigParam(row.cell->param) & 0xFF;
    std::copy(before.begin(), before.end(), image());
    return back == v;
  }

  std::vector<Candidate> candidates(const Row& row) {
    const SettingCell& c = *row.cell;
    std::vector<Candidate> out;
    std::vector<std::u16string_view> options = plenzo::option_fields(c);
    if (c.param == 0) {
      // The text records: nothing, one user text, and "NG".
      if (kTextRecords.count(row.key)) {
        const uint8_t bytes[] = {'A', 0x09, 'z', '['};
        out.push_back({std::u16string(options[0]), u""});
        out.push_back({u"User Define", plenzo::display_text_of(bytes, sizeof bytes)});
        if (row.key == "ID_OPRA_EFIXNGMSG") out.push_back({u"NG", u""});
      }
      return out;
    }
    switch (c.control_type) {
      case kv::scan::kControlCombox:
        for (size_t k = 0; k < options.size(); ++k)
          if (accepted(row, static_cast<int>(k))) out.push_back({std::u16string(options[k]), u""});
        break;
      case kv::scan::kControlNumInput: {
        int lo = plenzo::decimal_value(options.at(0)), hi = plenzo::decimal_value(options.at(1));
        for (int v : {lo, hi, (lo + hi) / 2})
          if (number_accepted(row, v, hi > 255)) out.push_back({plenzo::decimal_text(v), u""});
        break;
      }
      case kv::scan::kControlTextInput:
        if (row.key == "ID_BT_DEVNAME_2D") {
          out.push_back({u"Kv Scanner-01", u""});
          out.push_back({u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", u""});  // all 32 bytes
        } else if (row.key == "ID_BT_PINCODE") {
          out.push_back({u"1234", u""});
          out.push_back({u"87654321", u""});
        } else {
          ADD_FAILURE() << row.key << ": a text row with a parameter stores 0";
        }
        break;
      default:
        ADD_FAILURE() << row.key << ": no candidates for control type " << c.control_type;
    }
    return out;
  }

  struct Texts {
    std::u16string current, user;
  };

  // Store, save, scribble over the library's images and the rows, open,
  // load; answers the texts read back.
  std::map<int32_t, Texts> through_a_file(const std::vector<Row>& page) {
    std::map<int32_t, Texts> back;
    const auto& t = scan_binding();
    EXPECT_EQ(plenzo::store_settings_to_device(), 0);
    std::u16string path = u16(temp.path("round.conf"));
    EXPECT_EQ(t.SaveConfigFileAs(path.c_str()), 0);
    std::fill(image(), image() + 4096, 0x5A);
    for (const Row& r : page) {
      plenzo::set_current_text(*r.cell, u"");
      plenzo::set_user_text(*r.cell, u"");
    }
    EXPECT_EQ(t.OpenConfFile(path.c_str()), 0);
    EXPECT_EQ(plenzo::load_settings_from_device(-1), 0);
    for (const Row& r : page)
      back[r.id] = {std::u16string(plenzo::current_text(*r.cell)), std::u16string(plenzo::user_text(*r.cell))};
    return back;
  }

  std::u16string host_entry(const std::u16string& code) {
    const kv::scan::HostName* list = plenzo::current_host_list();
    int row = plenzo::host_entry_for_value(plenzo::decimal_value(code));
    for (int r = 0; r <= row && r < kv::scan::kHostListNames; ++r)
      if (list[r][0] == 0) return u"";
    return row < kv::scan::kHostListNames ? std::u16string(list[row]) : u"";
  }

  // The parameter group of a row: parameters that scan's converters write
  // or read together (a trigger mode sets the aimer, a pitch switches the
  // good-read beep, an interface sets the keyboard bytes ...). A value of
  // one may change, or be overruled by, another of its group.
  int group_of(const std::string& key) {
    static const std::vector<std::set<std::string>> kGroups = {
        {"TriggerMode", "RereadDelay", "eAimerAutoOn"},
        {"BeeperGRPitch", "BeeperGROnOff", "eFixMntNGBeepOn"},
        {"UARTRTSCTSOnOff", "UARTAckNak", "UARTXOnOff"},
        {"eBatchOutputFormat", "BTQuantityOutput"},
        {"OutputInterface", "NotebookKB", "UsbMergeData", "IBMKeyBoardModel", "LaserEmulation", "KeyboardLayout",
         "KBSlowOutput"},
        {"ePostAUSCustomFmtAuto", "ePostAUSCustomFmtHi", "ePostAUSCustomFmtLo"},
        {"eBTMinRSSI2D", "eBTMinRSSI2DEnable"},
        {"eLightSrcDurationLo", "eLightSrcDurationHi"},
    };
    auto p = kParams.find(key);
    if (p == kParams.end()) return -1;
    for (size_t g = 0; g < kGroups.size(); ++g)
      if (kGroups[g].count(p->second)) return static_cast<int>(g);
    return -1;
  }

  void set_texts(const std::vector<Row>& page, std::map<int32_t, Texts>& texts) {
    for (const Row& r : page) {
      plenzo::set_current_text(*r.cell, texts[r.id].current);
      plenzo::set_user_text(*r.cell, texts[r.id].user);
    }
  }

  // Whether the library holds option k of a combo row after the store: a
  // value that scan's converter refuses, or that a later row of its group
  // overrules, does not.
  bool held(const Row& row, const Candidate& cand) {
    if (row.cell->param == 0 || row.cell->control_type != kv::scan::kControlCombox) return true;
    int k = plenzo::option_index(*row.cell, cand.current, true);
    return (scan_binding().get_ConfigParam(row.cell->param) & 0xFF) == library_value(row.key, k);
  }

  // Runs every candidate of every row of the model's pages.
  void every_value(const char16_t* model, const char16_t* revision, int* tried) {
    select(model, revision);
    std::vector<Row> page = page_rows();
    ASSERT_FALSE(page.empty());
    // The rows take what the library holds; twice, so that rows of one
    // group agree.
    through_a_file(page);
    std::map<int32_t, Texts> settled = through_a_file(page);
    // Each value starts from the settled library too: a value the library
    // refuses leaves the one before.
    std::u16string start = u16(temp.path("settled.conf"));
    ASSERT_EQ(scan_binding().SaveConfigFileAs(start.c_str()), 0);
    for (const Row& row : page) {
      if (kRewritten.count(row.key)) continue;
      for (const Candidate& cand : candidates(row)) {
        ASSERT_EQ(scan_binding().OpenConfFile(start.c_str()), 0);
        set_texts(page, settled);
        plenzo::set_current_text(*row.cell, cand.current);
        plenzo::set_user_text(*row.cell, cand.user);
        std::map<int32_t, Texts> expect;
        for (const Row& r : page)
          expect[r.id] = {std::u16string(plenzo::current_text(*r.cell)),
                          std::u16string(plenzo::user_text(*r.cell))};
        ASSERT_EQ(plenzo::store_settings_to_device(), 0);
        if (!held(row, cand)) {
          // Only a row of a group may lose its value to another.
          EXPECT_GE(group_of(row.key), 0) << row.key << " = \"" << u8(cand.current) << "\" was not stored";
          ++*overruled;
          continue;
        }
        set_texts(page, expect);
        std::map<int32_t, Texts> back = through_a_file(page);
        ++*tried;
        for (const Row& r : page) {
          if (kRewritten.count(r.key) || (r.id != row.id && group_of(r.key) >= 0 && group_of(r.key) == group_of(row.key)))
            continue;
          Texts want = expect[r.id];
          if (r.key == "ID_HOSTINTERFACE") want.user = host_entry(want.current);
          if (r.key == "ID_OPRA_EFIXNGMSG" && want.current == u"NG") {
            // "NG" carries the record suffix as its third byte: a suffix
            // other than 0 reads back as a user text of three bytes.
            const uint8_t* record = scan_binding().get_chars(u"eFixNGMsg");
            if (record[3] != 0) want = {u"User Define", plenzo::display_text_of(record + 1, 3)};
          }
          EXPECT_EQ(u8(back[r.id].current), u8(want.current))
              << u8(model) << ": " << row.key << " = \"" << u8(cand.current) << "\" changed " << r.key;
          EXPECT_EQ(u8(back[r.id].user), u8(want.user))
              << u8(model) << ": " << row.key << " = \"" << u8(cand.current) << "\" changed " << r.key
              << "'s user text";
        }
        if (HasFailure()) return;
      }
    }
  }

  int* overruled = nullptr;
  static const std::set<std::string> kTextRecords;
  static const std::vector<const char*> kKeys;
  static const std::map<std::string, std::string> kParams;
};

const std::set<std::string> RoundTrip::kTextRecords = {"ID_PREAM", "ID_POSTAM", "ID_SERIALTRIGGERON",
                                                       "ID_SERIALTRIGGEROFF", "ID_OPRA_EFIXNGMSG"};

// The keys of the shipped map's cells (for messages and the named rows).
const std::vector<const char*> RoundTrip::kKeys = [] {
  std::vector<const char*> keys;
  static std::vector<std::string> store;
  std::string text = shipped_map_text();
  size_t cell = text.find("[CELL]"), tab = text.find("[TAB]");
  size_t pos = text.find('\n', cell) + 1;
  while (pos < tab) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    if (line.rfind("ID_", 0) == 0) store.push_back(line.substr(0, line.find(',')));
    pos = end + 1;
  }
  for (const std::string& k : store) keys.push_back(k.c_str());
  return keys;
}();

// Key -> parameter name of the shipped map's cells.
const std::map<std::string, std::string> RoundTrip::kParams = [] {
  std::map<std::string, std::string> params;
  std::string text = shipped_map_text();
  size_t cell = text.find("[CELL]"), tab = text.find("[TAB]");
  size_t pos = text.find('\n', cell) + 1;
  while (pos < tab) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("ID_", 0) != 0) continue;
    // key,caption,type,options,param[,...]; quoted options may hold commas.
    size_t at = line.find('"') != std::string::npos ? line.rfind('"') + 2 : 0;
    if (at == 0)
      for (int i = 0; i < 4; ++i) at = line.find(',', at) + 1;
    params[line.substr(0, line.find(','))] = line.substr(at, line.find(',', at) - at);
  }
  return params;
}();

TEST_F(RoundTrip, EveryValueOfTheShippedMapSurvivesAConfigurationFile) {
  int tried = 0, lost = 0;
  overruled = &lost;
  every_value(u"KESTRAVON A334", u"1.00.05", &tried);
  every_value(u"KESTRAVON A334BT", u"3.00", &tried);  // the Bluetooth page
  every_value(u"KESTRAVON A314", u"2.00.01", &tried);  // another host list
  EXPECT_GT(tried, 300);
  EXPECT_LT(lost, tried / 10);
  std::printf("%d values through a file, %d overruled in their group\n", tried, lost);
}

TEST_F(RoundTrip, FirstGenerationValuesSurviveAConfigurationFile) {
  bind_first_generation();
  int tried = 0, lost = 0;
  overruled = &lost;
  every_value(u"KESTRAVON F384", u"2.00", &tried);
  every_value(u"KESTRAVON F314", u"1.00 above", &tried);  // the 2048-byte images
  EXPECT_GT(tried, 200);
  EXPECT_LT(lost, tried / 10);
  std::printf("%d values through a file, %d overruled in their group\n", tried, lost);
}

}  // namespace
}  // namespace kv::test
