// The special settings' handlers over the real libscan.so: user-defined
// input and its answers, the partner rules (beeps, GS1 DataBar, Code 2 of 5,
// suffixes), presets, the keyboard layout, the host page and the
// operation-mode marks. The widgets are a recording view.
#include <cstdio>
#include <string>
#include <vector>

#include "plenzo/handlers/setting_handlers.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_values.h"
#include "plenzo/values/setting_rules.h"
#include "recording_view.h"
#include "values_support.h"

namespace kv::test {
namespace {

using namespace plenzo;

// Rows of the tests' own on one page "Handlers" of every tree, models on
// the host list HOST_FM9, and pages named as the host page's handler looks
// them up.
TestMap handlers_map() {
  TestMap m;
  m.params = {"0,255,FixBeepSetting", "0,255,BuzzerSetting", "0,1,Gs1Enable", "0,1,Gs1Rss14", "0,1,Gs1Limit",
              "0,1,Gs1Exp",           "0,255,Code25Format",  "0,255,DurationSetting", "0,255,FixDuraSetting",
              "0,255,FixTimeoutSetting", "0,255,HidDelay",    "0,255,OtherDelay",    "0,255,SymIdC128",
              "0,255,HostCode",       "0,255,LayoutChoice",  "0,255,OpModeSetting"};
  m.cells = {
      "ID_OPRA_FIXBEEP,OK/NG Beep,COMBOX,Disable Both OK and NG Beeps|Enable Both OK and NG Beeps|Enable OK Beep|"
      "Enable NG Beep,FixBeepSetting",
      "ID_OPRA_BUZZER,Good Read Tone,COMBOX,Buzzer tone - mute|Buzzer tone - low|Buzzer tone - medium|"
      "Buzzer tone - high|Buzzer tone - extremely high,BuzzerSetting",
      "ID_GS1_EN,GS1 DataBar,COMBOX,Disable|Enable,Gs1Enable",
      "ID_GS1_RSS14,GS1 DataBar Omnidirectional,COMBOX,Disable|Enable,Gs1Rss14",
      "ID_GS1_LIMIT,GS1 DataBar Limited,COMBOX,Disable|Enable,Gs1Limit",
      "ID_GS1_EXP,GS1 DataBar Expanded,COMBOX,Disable|Enable,Gs1Exp",
      "ID_C25_FMT,Code 2 of 5 Format,COMBOX,Standard|Industrial|Matrix,Code25Format",
      "ID_OPRA_DURA_SE,Scan Duration,COMBOX,0 s|1 s|2 s|3 s|4 s|5 s|6 s|7 s|8 s|1~99(second) User Define,"
      "DurationSetting",
      "ID_BT_HIDTRANSDLY,HID Delay,COMBOX,0 msec|10 msec|User Define,HidDelay",
      "ID_BT_OTHERDLY,Other Delay,COMBOX,0 msec|20 msec|User Define,OtherDelay",
      "ID_SYMID_C128,Code 128 ID Definition,COMBOX,Default 'j'|User Define,SymIdC128",
      "ID_KB_LAYOUT_ST,Layout File,COMBOX,Standard|User Define,LayoutChoice",
      "ID_OPRA_MODE_BT,BT Mode,COMBOX,Trigger mode|Presentation mode|Multiple Read mode,OpModeSetting",
      "ID_OPRA_LIGHTSRCDU,Light Duration,COMBOX,Short|Long,Reserved0",
      "ID_OPRA_AIMERAUTO,Aimer Auto,COMBOX,Off|On,Reserved0",
  };
  m.tabs = {
      "TAB_HANDLERS,Handlers,ID_OPRA_FIXBEEP,ID_OPRA_BUZZER,ID_GS1_EN,ID_GS1_RSS14,ID_GS1_LIMIT,ID_GS1_EXP,"
      "ID_C25_FMT,ID_OPRA_DURA_SE,ID_BT_HIDTRANSDLY,ID_BT_OTHERDLY,"
      "ID_KB_LAYOUT_ST,ID_OPRA_MODE_BT,end",
      "TAB_SYMID_2DA,Symbology ID,ID_SYMID_C128,end",
      "TAB_OPRA_BT_NEW2D,BT Operation,ID_OPRA_MODE_BT,ID_OPRA_LIGHTSRCDU,ID_OPRA_AIMERAUTO,end",
  };
  m.tree_rows = {"Handlers,TAB_HANDLERS,1", "Symbology ID,TAB_SYMID_2DA,1", "Serial Interface Control,TAB_SERIAL,1",
                 "Keyboard Interface Control,TAB_KB,1"};
  m.sections = {"// ---- [HOST_FM9]", "Wand", "RS-232", "USB Virtual COM", "USB HID Keyboard", "PS2 Keyboard", ""};
  m.versions = {"V_T9,1.00,ZEVO_2D_A334.bin,TREE-2D,OFFSET_2D,HOST_FM9"};
  m.modules = {"KESTRAVON T9,none,V_T9,end"};
  m.replace = {{"ID_HOSTINTERFACE,Host Interface,COMBOX,0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18,OutputInterface",
                "ID_HOSTINTERFACE,Host Interface,NUMINPUT,0|255,HostCode,0"},
               {"Kestravon,KESTRAVON A334,KESTRAVON A334BT,KESTRAVON A314,end",
                "Kestravon,KESTRAVON A334,KESTRAVON A334BT,KESTRAVON A314,KESTRAVON T9,end"},
               // Code 2 of 5 reads the format's parameter.
               {"ID_C25_EN,Interleaved 2 of 5,COMBOX,Disable|Enable,Interleaved25Enable",
                "ID_C25_EN,Code 2 of 5,COMBOX,Disable|Enable,Reserved0"},
               {"ID_OPRA_FIXDURA,Hands-free Duration,COMBOX,Short|Medium|Long,eFixDuration",
                "ID_OPRA_FIXDURA,Fixed Duration,COMBOX,0 s|1 s|2 s|3 s|4 s|5 s|6 s|7 s|8 s|9 s|50 User Define,"
                "FixDuraSetting"},
               {"ID_OPRA_FIXTIMEOUT,Hands-free Timeout,COMBOX,1 s|2 s|3 s|5 s|Never,HandFreeTimeout",
                "ID_OPRA_FIXTIMEOUT,Fixed Timeout,COMBOX,1 s|2 s|3 s|4 s|5 s|6 s|7 s|8 s|1-99(second) User Define|"
                "Never User Define,FixTimeoutSetting"},
               {"ID_READABLE,Readability,COMBOX,Auto,Reserved0",
                "ID_READABLE,Readability,COMBOX,Auto|Popular 1D|User Define,Reserved0"}};
  return m;
}

class Handlers : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    load_map(handlers_map().text());
    select(u"KESTRAVON A334", u"1.00.05");
  }
  // The grid's listener has written the chosen option into the row; then
  // the handler runs on the row's editor.
  void choose(const char16_t* key, int option) {
    set_setting_value(rows, id(key), option);
    view.editor = id(key);
    view.text = plenzo::current_text(cell(key));
  }
  // The editor of the selected row (the answers of inputs).
  void select_row(const char16_t* key) {
    view.selected = id(key);
    view.editor = id(key);
    view.editor_entries.clear();
    for (std::u16string_view f : option_fields(cell(key))) view.editor_entries.emplace_back(f);
    view.text = plenzo::current_text(cell(key));
  }
  int byte(const char16_t* name) {
    const uint8_t* p = scan_binding().get_chars(name);
    return p != nullptr ? *p : -1;
  }
  void put_byte(const char16_t* name, uint8_t v) { scan_binding().put_chars(name, &v, 1); }
  void clear_flags() { clear_modified_flags(); }
  uint8_t modified(const char16_t* key) { return cell(key).modified_flag; }

  RecordingView view;
};

// ---- beeps --------------------------------------------------------------------------------

TEST_F(Handlers, BeepsKeepTheToneTheNgBeepAndTheLibrarysBytes) {
  // OK/NG beep option 3 (NG only): the tone goes mute, NG beep on, good-read beep off.
  put_byte(u"BeeperGROnOff", 1);
  clear_flags();
  choose(u"ID_OPRA_FIXBEEP", 3);
  on_buzzer_tone_changed(rows, view);
  EXPECT_EQ(current(u"ID_OPRA_BUZZER"), "Buzzer tone - mute");
  EXPECT_EQ(modified(u"ID_OPRA_BUZZER"), 1);
  EXPECT_EQ(byte(u"eFixMntNGBeepOn"), 1);
  EXPECT_EQ(byte(u"BeeperGROnOff"), 0);
  EXPECT_EQ(view.tab_updates, 1);

  // Both beeps on: the tone follows the pitch byte.
  put_byte(u"BeeperGRPitch", 2);
  choose(u"ID_OPRA_FIXBEEP", 1);
  on_buzzer_tone_changed(rows, view);
  EXPECT_EQ(current(u"ID_OPRA_BUZZER"), "Buzzer tone - medium");
  EXPECT_EQ(byte(u"eFixMntNGBeepOn"), 1);
  EXPECT_EQ(byte(u"BeeperGROnOff"), 1);
  // OK only with a pitch byte outside 1..4 leaves the tone's text.
  put_byte(u"BeeperGRPitch", 0);
  choose(u"ID_OPRA_FIXBEEP", 2);
  on_buzzer_tone_changed(rows, view);
  EXPECT_EQ(current(u"ID_OPRA_BUZZER"), "Buzzer tone - medium");
  EXPECT_EQ(byte(u"eFixMntNGBeepOn"), 0);

  // The tone muted while the NG beep is on: "Enable NG Beep", beep and pitch 0.
  put_byte(u"eFixMntNGBeepOn", 1);
  put_byte(u"BeeperGRPitch", 3);
  clear_flags();
  choose(u"ID_OPRA_BUZZER", 0);
  on_ok_ng_beep_changed(rows, view);
  EXPECT_EQ(current(u"ID_OPRA_FIXBEEP"), "Enable NG Beep");
  EXPECT_EQ(modified(u"ID_OPRA_FIXBEEP"), 1);
  EXPECT_EQ(byte(u"BeeperGROnOff"), 0);
  EXPECT_EQ(byte(u"BeeperGRPitch"), 0);

  struct Case {
    int tone, ng;
    const char* beep;
    int on, pitch;
  } cases[] = {
      {0, 0, "Disable Both OK and NG Beeps", 0, 0}, {0, 2, "Disable Both OK and NG Beeps", 0, 0},
      {3, 0, "Enable OK Beep", 1, 3},               {4, 3, "Enable Both OK and NG Beeps", 1, 4},
      {1, 1, "Enable Both OK and NG Beeps", 1, 1},
  };
  for (const Case& c : cases) {
    put_byte(u"eFixMntNGBeepOn", static_cast<uint8_t>(c.ng));
    choose(u"ID_OPRA_BUZZER", c.tone);
    on_ok_ng_beep_changed(rows, view);
    EXPECT_EQ(current(u"ID_OPRA_FIXBEEP"), c.beep) << c.tone << " " << c.ng;
    EXPECT_EQ(byte(u"BeeperGROnOff"), c.on) << c.tone;
    EXPECT_EQ(byte(u"BeeperGRPitch"), c.pitch) << c.tone;
  }
  // Another NG byte leaves the beep's text.
  put_byte(u"eFixMntNGBeepOn", 7);
  choose(u"ID_OPRA_BUZZER", 2);
  on_ok_ng_beep_changed(rows, view);
  EXPECT_EQ(current(u"ID_OPRA_FIXBEEP"), "Enable Both OK and NG Beeps");
}

// ---- GS1 DataBar and Code 2 of 5 -----------------------------------------------------------

TEST_F(Handlers, Gs1DatabarEnablesWithAnyKindAndDisablesWithTheLast) {
  for (const char16_t* k : {u"ID_GS1_EN", u"ID_GS1_RSS14", u"ID_GS1_LIMIT"}) set_current(k, u"Enable");
  set_current(u"ID_GS1_EXP", u"Disable");
  set_current(u"ID_GS1_LIMIT", u"Disable");
  // Expanded still... off, Limited off: turning Omnidirectional off turns GS1 off.
  clear_flags();
  choose(u"ID_GS1_RSS14", 0);
  on_gs1_databar_changed(rows, view);
  EXPECT_EQ(current(u"ID_GS1_EN"), "Disable");
  EXPECT_EQ(modified(u"ID_GS1_EN"), 1);
  // Any kind on turns it on again.
  choose(u"ID_GS1_EXP", 1);
  on_gs1_databar_changed(rows, view);
  EXPECT_EQ(current(u"ID_GS1_EN"), "Enable");
  // With Expanded still on, Omnidirectional off leaves it.
  choose(u"ID_GS1_RSS14", 1);
  choose(u"ID_GS1_RSS14", 0);
  on_gs1_databar_changed(rows, view);
  EXPECT_EQ(current(u"ID_GS1_EN"), "Enable");
  // GS1 off turns every kind off; on changes nothing else.
  choose(u"ID_GS1_EN", 0);
  on_gs1_databar_changed(rows, view);
  for (const char16_t* k : {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}) EXPECT_EQ(current(k), "Disable");
  choose(u"ID_GS1_EN", 1);
  on_gs1_databar_changed(rows, view);
  for (const char16_t* k : {u"ID_GS1_RSS14", u"ID_GS1_LIMIT", u"ID_GS1_EXP"}) EXPECT_EQ(current(k), "Disable");
}

TEST_F(Handlers, Code25KeepsEnableAndFormatTogether) {
  set_current(u"ID_C25_FMT", u"Matrix");
  clear_flags();
  choose(u"ID_C25_EN", 1);
  on_code25_changed(rows, view);
  EXPECT_EQ(current(u"ID_C25_FMT"), "Standard");
  EXPECT_EQ(modified(u"ID_C25_FMT"), 1);
  choose(u"ID_C25_EN", 0);
  on_code25_changed(rows, view);
  EXPECT_EQ(current(u"ID_C25_FMT"), "Disable");
  // Stored under "Disable", the format byte is 0xFF.
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_C25_FMT"), 0xFF);
  choose(u"ID_C25_FMT", 2);
  clear_flags();
  on_code25_changed(rows, view);
  EXPECT_EQ(current(u"ID_C25_EN"), "Enable");
  EXPECT_EQ(modified(u"ID_C25_EN"), 1);
}

// ---- presets ------------------------------------------------------------------------------

TEST_F(Handlers, SymbologyPresetsAndTheirUserDefinedMark) {
  set_current(u"ID_QR_EN", u"Enable");
  set_current(u"ID_C128_EN", u"Disable");
  choose(u"ID_READABLE", 1);  // "Popular 1D"
  on_symbology_toggled(rows, view);
  EXPECT_EQ(current(u"ID_QR_EN"), "Disable");
  EXPECT_EQ(current(u"ID_C128_EN"), "Enable");
  EXPECT_EQ(current(u"ID_GS1_EXP"), "Disable");
  EXPECT_EQ(current(u"ID_GS1_RSS14"), "Enable");
  EXPECT_EQ(view.redraws, 1);
  choose(u"ID_READABLE", 0);  // "Auto"
  on_symbology_toggled(rows, view);
  EXPECT_EQ(current(u"ID_QR_EN"), "Enable");
  EXPECT_EQ(current(u"ID_C128_EN"), "Enable");
  EXPECT_EQ(current(u"ID_GS1_EXP"), "Enable");
  // "User Define" does nothing; neither refreshes the operation tabs.
  set_current(u"ID_QR_EN", u"Disable");
  choose(u"ID_READABLE", 2);
  on_symbology_toggled(rows, view);
  EXPECT_EQ(current(u"ID_QR_EN"), "Disable");
  EXPECT_EQ(view.redraws, 2);
  EXPECT_EQ(view.tab_updates, 0);
  // Another symbology changed by hand marks the presets "User Define".
  choose(u"ID_READABLE", 0);
  choose(u"ID_QR_EN", 1);
  on_readable_toggled(rows, view);
  EXPECT_EQ(current(u"ID_READABLE"), "User Define");
}

// ---- user-defined input ------------------------------------------------------------------

TEST_F(Handlers, CellClickOpensTheInputTheOptionAsksFor) {
  struct Case {
    const char16_t* key;
    int max_bytes;
  } cases[] = {{u"ID_PREAM", 15},          {u"ID_POSTAM", 15},     {u"ID_OPRA_EFIXNGMSG", 15},
               {u"ID_SERIALTRIGGERON", 10}, {u"ID_SERIALTRIGGEROFF", 10}, {u"ID_SERI_SUFFIX", 1}};
  for (const Case& c : cases) {
    set_user(c.key, u"[CR]");
    choose(c.key, static_cast<int>(option_fields(cell(c.key)).size()) - 1);  // "User Define"
    on_setting_cell_clicked(rows, view);
    ASSERT_FALSE(view.ascii.empty());
    EXPECT_EQ(view.ascii.back().setting, id(c.key));
    EXPECT_EQ(view.ascii.back().max_bytes, c.max_bytes) << u8(c.key);
    EXPECT_EQ(u8(view.ascii.back().text), "[CR]");
    EXPECT_EQ(u8(view.ascii.back().title), u8(std::u16string(cell(c.key).caption)));
  }
  // The batch edit slot's character takes 4 bytes.
  EXPECT_EQ(ascii_input_max_bytes(rows, id(u"ID_BATRULE_CHAR") + 64), 4);
  EXPECT_EQ(ascii_input_max_bytes(rows, id(u"ID_BATRULE_CHAR")), 1);

  // The keyboard layout's "User Define" opens the layout browser instead.
  choose(u"ID_KB_LAYOUT_ST", 1);
  on_setting_cell_clicked(rows, view);
  EXPECT_EQ(view.browsers, 1);
  EXPECT_EQ(view.ascii.size(), std::size(cases));

  // "Default 'j'": the default character becomes the user text.
  choose(u"ID_SYMID_C128", 0);
  on_setting_cell_clicked(rows, view);
  EXPECT_EQ(user(u"ID_SYMID_C128"), "j");

  // Any other option empties the user text.
  set_user(u"ID_PREAM", u"ABC");
  choose(u"ID_PREAM", 0);
  clear_flags();
  on_setting_cell_clicked(rows, view);
  EXPECT_EQ(user(u"ID_PREAM"), "");
  EXPECT_EQ(modified(u"ID_PREAM"), 1);
  EXPECT_GE(view.tab_updates, 1);
}

TEST_F(Handlers, TypedValuesAndTheRemoteBeepRefusal) {
  select_row(u"ID_SERIALTRIGGERON");
  set_user(u"ID_SERIALTRIGGERON", u"[CR]");
  for (const char16_t* refused : {u"[BEL]A", u"[F1]x"}) {
    EXPECT_EQ(on_ascii_setting_entered(rows, view, refused), 1) << u8(refused);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, u"07H is remote beeping, please change your setting.");
    EXPECT_EQ(view.boxes[0].title, u"Warning");
    EXPECT_EQ(view.boxes[0].style, 1);
    EXPECT_EQ(user(u"ID_SERIALTRIGGERON"), "[CR]");
    view.boxes.clear();
  }
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u"A[BEL]"), 0);
  EXPECT_EQ(user(u"ID_SERIALTRIGGERON"), "A[BEL]");
  EXPECT_TRUE(view.boxes.empty());
  // Elsewhere the byte may come first.
  select_row(u"ID_PREAM");
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u"[BEL]A"), 0);
  EXPECT_EQ(user(u"ID_PREAM"), "[BEL]A");

  // Nothing usable: the first option, its text current, no user text.
  choose(u"ID_PREAM", 1);
  select_row(u"ID_PREAM");
  clear_flags();
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u""), 0);
  EXPECT_EQ(current(u"ID_PREAM"), "None");
  EXPECT_EQ(user(u"ID_PREAM"), "");
  EXPECT_EQ(modified(u"ID_PREAM"), 1);
  EXPECT_EQ(view.entries, std::vector<int>{0});
  // An identifier keeps its default character.
  choose(u"ID_SYMID_C128", 1);
  select_row(u"ID_SYMID_C128");
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u""), 0);
  EXPECT_EQ(current(u"ID_SYMID_C128"), "Default 'j'");
  EXPECT_EQ(user(u"ID_SYMID_C128"), "j");

  // No selected row: nothing.
  view.selected = 0;
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u"[BEL]"), 0);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Handlers, TypedSuffixesKeepBothSuffixesTogether) {
  // A serial suffix "[254]" makes the keyboard suffix "Keypad ENTER".
  choose(u"ID_SERI_SUFFIX", 6);
  select_row(u"ID_SERI_SUFFIX");
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u"[254]"), 0);
  EXPECT_EQ(user(u"ID_SERI_SUFFIX"), "[254]");
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "Keypad ENTER");
  EXPECT_EQ(user(u"ID_KB_SUFFIX"), "");
  EXPECT_EQ(view.entries.back(), 1);
  // A keyboard user text "[F2]" makes the serial suffix "LF(0AH)".
  choose(u"ID_KB_SUFFIX", 5);
  select_row(u"ID_KB_SUFFIX");
  clear_flags();
  EXPECT_EQ(on_ascii_setting_entered(rows, view, u"[F2]"), 0);
  EXPECT_EQ(current(u"ID_SERI_SUFFIX"), "LF(0AH)");
  EXPECT_EQ(user(u"ID_SERI_SUFFIX"), "");
  EXPECT_EQ(modified(u"ID_SERI_SUFFIX"), 1);
  // The row's editor changed: the other follows (serial TAB is keyboard TAB).
  choose(u"ID_SERI_SUFFIX", 4);
  on_suffix_row_changed(rows, view);
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "TAB");
}

TEST_F(Handlers, ClearButton) {
  // A suffix without user text: entry 1 of its own list, the other by the
  // suffix rule (serial "CR(0DH)" is keyboard "ENTER"), both marked.
  choose(u"ID_SERI_SUFFIX", 6);
  choose(u"ID_KB_SUFFIX", 5);
  select_row(u"ID_SERI_SUFFIX");
  clear_flags();
  on_suffix_edited(rows, view);
  EXPECT_EQ(current(u"ID_SERI_SUFFIX"), "CR(0DH)");
  EXPECT_EQ(current(u"ID_KB_SUFFIX"), "ENTER");
  EXPECT_EQ(modified(u"ID_SERI_SUFFIX"), 1);
  EXPECT_EQ(modified(u"ID_KB_SUFFIX"), 1);
  EXPECT_EQ(view.redraws, 1);
  // Other settings without user text go to option 0.
  choose(u"ID_PREAM", 1);
  select_row(u"ID_PREAM");
  on_suffix_edited(rows, view);
  EXPECT_EQ(current(u"ID_PREAM"), "None");
  // With a user text only an "ID Definition" row changes: back to its default.
  set_user(u"ID_PREAM", u"X");
  choose(u"ID_PREAM", 1);
  on_suffix_edited(rows, view);
  EXPECT_EQ(current(u"ID_PREAM"), "User Define");
  EXPECT_EQ(view.redraws, 2);
  choose(u"ID_SYMID_C128", 1);
  set_user(u"ID_SYMID_C128", u"Q");
  select_row(u"ID_SYMID_C128");
  on_suffix_edited(rows, view);
  EXPECT_EQ(current(u"ID_SYMID_C128"), "Default 'j'");
  EXPECT_EQ(user(u"ID_SYMID_C128"), "j");
}

// ---- number answers ----------------------------------------------------------------------

TEST_F(Handlers, DurationsAskANumberAndTakeItsAnswer) {
  struct Case {
    const char16_t* key;
    int option;
    NumberAnswer answer;
    int cancel_option;
  } cases[] = {
      {u"ID_OPRA_DURA_SE", 9, NumberAnswer::kScanDuration, 8},
      {u"ID_OPRA_FIXDURA", 10, NumberAnswer::kFixedDuration, 9},
      {u"ID_OPRA_FIXTIMEOUT", 8, NumberAnswer::kFixedTimeout, 8},
  };
  for (const Case& c : cases) {
    view.numbers.clear();
    set_user(c.key, u"");
    choose(c.key, c.option);
    on_duration_choice(rows, view);
    ASSERT_EQ(view.numbers.size(), 1u) << u8(c.key);
    const NumberInputRequest r = view.numbers[0];
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.title, u"User Define(1~99 Seconds)");
    EXPECT_EQ(r.minimum, 1);
    EXPECT_EQ(r.maximum, 99);
    EXPECT_EQ(r.text, u"1");
    // Out of range keeps the input; in range is the user text.
    EXPECT_EQ(on_number_entered(rows, view, r, false, 0), 1);
    EXPECT_EQ(on_number_entered(rows, view, r, false, 100), 1);
    clear_flags();
    EXPECT_EQ(on_number_entered(rows, view, r, false, 42), 0);
    EXPECT_EQ(user(c.key), "42");
    EXPECT_EQ(modified(c.key), 1);
    // The next input starts from it; a cancel takes the fixed option.
    on_duration_choice(rows, view);
    EXPECT_EQ(view.numbers.back().text, u"42");
    EXPECT_EQ(on_number_entered(rows, view, r, true, 0), 0);
    EXPECT_EQ(user(c.key), "");
    EXPECT_EQ(current(c.key), u8(std::u16string(option_fields(cell(c.key))[c.cancel_option]))) << u8(c.key);
  }
  // An option naming no range opens the input and drops the answer.
  choose(u"ID_OPRA_FIXTIMEOUT", 9);  // "Never User Define"
  on_duration_choice(rows, view);
  EXPECT_EQ(view.numbers.back().answer, NumberAnswer::kDiscard);
  EXPECT_EQ(on_number_entered(rows, view, view.numbers.back(), false, 5), 0);
  EXPECT_EQ(user(u"ID_OPRA_FIXTIMEOUT"), "");
  // A plain option empties the user text and asks nothing.
  set_user(u"ID_OPRA_FIXDURA", u"7");
  const size_t asked = view.numbers.size();
  choose(u"ID_OPRA_FIXDURA", 2);
  on_duration_choice(rows, view);
  EXPECT_EQ(user(u"ID_OPRA_FIXDURA"), "");
  EXPECT_EQ(view.numbers.size(), asked);
}

TEST_F(Handlers, MsecAnswerGoesToTheSettingThatAskedForIt) {
  set_user(u"ID_BT_HIDTRANSDLY", u"");
  choose(u"ID_BT_OTHERDLY", 1);  // "20 msec"
  set_user(u"ID_BT_OTHERDLY", u"30");
  on_setting_cell_clicked(rows, view);
  ASSERT_EQ(view.numbers.size(), 1u);
  const NumberInputRequest r = view.numbers[0];
  EXPECT_EQ(r.answer, NumberAnswer::kMsec);
  EXPECT_EQ(r.setting, id(u"ID_BT_OTHERDLY"));
  EXPECT_EQ(r.title, u"User Define(1~250 Seconds)");
  EXPECT_EQ(r.maximum, 250);
  EXPECT_EQ(r.text, u"30");
  EXPECT_EQ(on_number_entered(rows, view, r, false, 251), 1);
  EXPECT_EQ(on_number_entered(rows, view, r, false, 250), 0);
  EXPECT_EQ(user(u"ID_BT_OTHERDLY"), "250");
  EXPECT_EQ(user(u"ID_BT_HIDTRANSDLY"), "");
  EXPECT_EQ(on_number_entered(rows, view, r, true, 0), 0);
  EXPECT_EQ(current(u"ID_BT_OTHERDLY"), "0 msec");
  // The delay's own input still writes the delay.
  choose(u"ID_BT_HIDTRANSDLY", 1);
  on_setting_cell_clicked(rows, view);
  EXPECT_EQ(on_number_entered(rows, view, view.numbers.back(), false, 12), 0);
  EXPECT_EQ(user(u"ID_BT_HIDTRANSDLY"), "12");
}

// ---- keyboard layout ------------------------------------------------------------------------

TEST_F(Handlers, KeyboardLayoutFromTheBrowser) {
  choose(u"ID_KB_LAYOUT_ST", 1);
  set_user(u"ID_KB_LAYOUT_ST", u"x");
  EXPECT_EQ(on_keyboard_layout_chosen(rows, view, true, u""), 0);
  EXPECT_EQ(current(u"ID_KB_LAYOUT_ST"), "Standard");
  EXPECT_EQ(user(u"ID_KB_LAYOUT_ST"), "");
  // No path keeps the browser with error 5; a file the library cannot
  // read shows its error; a layout is copied into the image.
  EXPECT_EQ(on_keyboard_layout_chosen(rows, view, false, u""), 1);
  EXPECT_EQ(on_keyboard_layout_chosen(rows, view, false, u16(temp.path("none.kbl"))), 0);
  const std::string file = temp.path("de.kbl");
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 128; ++i) std::fputc(0x80 + i / 2, f);
  std::fclose(f);
  EXPECT_EQ(on_keyboard_layout_chosen(rows, view, false, u16(file)), 0);
  EXPECT_EQ(view.errors, (std::vector<int>{5, 4}));
  EXPECT_EQ(image()[0x680 + 10], 0x85);
}

// ---- host page ----------------------------------------------------------------------------

TEST_F(Handlers, HostPageRowsAndCodes) {
  select(u"KESTRAVON T9", u"1.00");
  set_current(u"ID_HOSTINTERFACE", u"9");
  refresh_host_interface(rows, view);
  EXPECT_EQ(view.row, 3);
  clear_flags();
  apply_host_option(rows, 4, u"PS2 Keyboard");
  EXPECT_EQ(current(u"ID_HOSTINTERFACE"), "10");
  EXPECT_EQ(user(u"ID_HOSTINTERFACE"), "PS2 Keyboard");
  EXPECT_EQ(modified(u"ID_HOSTINTERFACE"), 1);
  ASSERT_EQ(store_settings_to_device(), 0);
  EXPECT_EQ(config_byte(u"ID_HOSTINTERFACE"), 10);
  // The same code again changes nothing.
  clear_flags();
  set_user(u"ID_HOSTINTERFACE", u"kept");
  apply_host_option(rows, 4, u"other");
  EXPECT_EQ(user(u"ID_HOSTINTERFACE"), "kept");
  EXPECT_EQ(modified(u"ID_HOSTINTERFACE"), 0);
  // A code past the list selects itself.
  set_current(u"ID_HOSTINTERFACE", u"12");
  refresh_host_interface(rows, view);
  EXPECT_EQ(view.row, 12);
}

TEST_F(Handlers, HostChangeReadsTheInterfacePageAgain) {
  EXPECT_EQ(host_interface_caption(u"RS-232"), u"Serial Interface Control");
  EXPECT_EQ(host_interface_caption(u"Wand"), u"Wand Emulation Control");
  EXPECT_EQ(host_interface_caption(u"Laser Emulation"), u"Wand Emulation Control");
  EXPECT_EQ(host_interface_caption(u"USB HID Keyboard"), u"Keyboard Interface Control");
  EXPECT_EQ(find_model_tab_index(u"Serial Interface Control"), tab(u"TAB_SERIAL"));
  EXPECT_EQ(find_model_tab_index(u"Wand Emulation Control"), -1);

  // The model's defaults are set anew and the serial page is read from them.
  select(u"KESTRAVON T9", u"1.00");
  ASSERT_EQ(load_settings_from_device(-1), 0);
  const std::string serial = current(u"ID_SERI_BPS"), keyboard = current(u"ID_KB_LAYOUT");
  set_current(u"ID_SERI_BPS", u"changed");
  set_current(u"ID_KB_LAYOUT", u"changed");
  view.rows = {u"Wand", u"RS-232", u"USB Virtual COM"};
  view.row = 1;
  on_host_interface_changed(view);
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(current(u"ID_SERI_BPS"), serial);
  EXPECT_EQ(current(u"ID_KB_LAYOUT"), "changed");
  EXPECT_EQ(view.tab_updates, 1);

  // A model the map lacks: NewConfig's error, nothing read.
  set_current_configuration(u"KESTRAVON NONE", u"1.00");
  on_host_interface_changed(view);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_NE(view.errors[0], 0);
  EXPECT_EQ(view.tab_updates, 1);
}

int g_value_error = 0;
TEST_F(Handlers, ModelTabIndexWithoutATreeReportsCode3) {
  g_value_error = 0;
  const ValueErrorReporter reporter([](int code) { g_value_error = code; });
  set_current_configuration(u"KESTRAVON A334", u"9.99");
  EXPECT_EQ(find_model_tab_index(u"Serial Interface Control"), -1);
  EXPECT_EQ(g_value_error, 3);
}

// ---- operation-mode marks ---------------------------------------------------------------------

TEST_F(Handlers, OperationModeMarks) {
  struct Case {
    const char16_t* mode;
    bool fa;
    std::vector<int> rows;
  } cases[] = {
      {u"Trigger mode", false, {1, 2, 3, 5, 7}},  {u"Multiple Read mode", false, {9, 3, 5, 7}},
      {u"Multiple Read mode", true, {3, 5, 7}},   {u"Presentation mode", false, {6, 4, 8}},
      {u"Force mode", false, {4, 8}},             {u"Diagnostic mode", true, {4, 8}},
  };
  for (const Case& c : cases) {
    view.cleared.clear();
    fill_operation_modes(view, c.mode, c.fa);
    EXPECT_EQ(view.cleared, c.rows) << u8(c.mode) << " " << c.fa;
  }
  // The handler reads its own mode setting.
  choose(u"ID_OPRA_MODE_BT", 1);
  view.cleared.clear();
  on_bt_operation_mode_changed(rows, view);
  EXPECT_EQ(view.cleared, (std::vector<int>{6, 4, 8}));

  // Page build: the BT page's rows follow the BT mode, other pages the
  // trigger mode (ID_OPRA_MODE: "Trigger" is no "Trigger mode").
  const int bt = tab(u"TAB_OPRA_BT_NEW2D"), other = tab(u"TAB_OPRA");
  EXPECT_TRUE(clears_mark_on_build(rows, id(u"ID_OPRA_LIGHTSRCDU"), bt));
  EXPECT_FALSE(clears_mark_on_build(rows, id(u"ID_OPRA_LIGHTSRCDU"), other));
  EXPECT_FALSE(clears_mark_on_build(rows, id(u"ID_OPRA_AIMERAUTO"), bt));
  choose(u"ID_OPRA_MODE_BT", 0);
  EXPECT_TRUE(clears_mark_on_build(rows, id(u"ID_OPRA_AIMERAUTO"), bt));
  EXPECT_FALSE(clears_mark_on_build(rows, id(u"ID_OPRA_AIMERAUTO"), other));
  EXPECT_FALSE(clears_mark_on_build(rows, id(u"ID_OPRA_MODE_BT"), bt));
}

// ---- dispatch -----------------------------------------------------------------------------------

TEST_F(Handlers, DispatchRunsTheSpecialHandlersOnly) {
  choose(u"ID_OPRA_FIXBEEP", 3);
  EXPECT_TRUE(run_setting_handler(rows, SettingHandler::kBuzzerToneChanged, view));
  EXPECT_EQ(current(u"ID_OPRA_BUZZER"), "Buzzer tone - mute");
  // The table names the handler for a "User Define" setting.
  const SettingHandlers h = setting_handlers(rows, id(u"ID_PREAM"), tab(u"TAB_DATAEDIT"), true);
  ASSERT_EQ(h.handlers.size(), 1u);
  choose(u"ID_PREAM", 1);
  EXPECT_TRUE(run_setting_handler(rows, h.handlers[0], view));
  EXPECT_EQ(view.ascii.size(), 1u);
  EXPECT_FALSE(run_setting_handler(rows, SettingHandler::kRuleCountChanged, view));
  EXPECT_FALSE(run_setting_handler(rows, SettingHandler::kTransmissionCell, view));
  // No editor setting: nothing.
  view.editor = 0;
  EXPECT_TRUE(run_setting_handler(rows, SettingHandler::kSettingCellClicked, view));
  EXPECT_EQ(view.ascii.size(), 1u);
}

}  // namespace
}  // namespace kv::test
