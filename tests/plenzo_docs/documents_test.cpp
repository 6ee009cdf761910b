// The document commands over libscan.so: save, save as, export, the
// overwrite and save questions, the name and file checks, open and New with
// their library switch, the loaded configuration's model, About and Help.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "docs_support.h"
#include "other_user.h"
#include "plain_file_user.h"
#include "plenzo/binding/scan_binding.h"
#include "plenzo/device/error_texts.h"
#include "plenzo/page/page_commands.h"
#include "plenzo/rules/setting_rows.h"
#include "plenzo/sheetflow/configuration_list.h"
#include "plenzo/sheetflow/sheet_flow.h"
#include "plenzo/values/configuration.h"
#include "plenzo/values/setting_rules.h"
#include "plenzo/values/setting_values.h"
#include "sheets/programming_payload.h"

namespace kv::test {
namespace {

using namespace plenzo;

class Documents : public DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    select(u"KESTRAVON A334", u"1.00.05");
    std::filesystem::create_directories(temp.path("c/work"));
    work = u16(temp.path("c/work/"));
  }
  std::string at(const std::string& name) { return temp.path("c/work/" + name); }
  // A modified setting, as a user's change leaves it.
  void change_something() {
    set_modified(u"ID_PREAM");
    ASSERT_EQ(is_configuration_modified(), 1);
  }
  const RecordingDocumentView::Box& last_box() { return doc.boxes.back(); }

  std::u16string work;
};

TEST_F(Documents, SaveAsWritesTheFileAndKeepsTheDocumentName) {
  set_document_name(u16(at("Current.conf")));
  change_something();
  commands.request_document_command(kCommandSaveAs);
  EXPECT_TRUE(doc.boxes.empty());  // Save As never asks
  ASSERT_TRUE(doc.browser_open);
  EXPECT_FALSE(doc.browser_open_mode);
  EXPECT_EQ(doc.browser_mask, kMaskConfiguration);
  EXPECT_EQ(doc.choose(work, u"Sample"), 0);
  EXPECT_TRUE(exists(at("Sample.conf")));
  EXPECT_EQ(u8(document_name()), at("Current.conf"));
  ASSERT_EQ(doc.boxes.size(), 1u);
  EXPECT_EQ(u8(last_box().text), "Save as : " + at("Sample.conf"));
  EXPECT_EQ(u8(last_box().title), "Notice");
  EXPECT_EQ(last_box().style, kBoxOk);
  EXPECT_EQ(is_configuration_modified(), 0);
}

TEST_F(Documents, SaveOfANewConfigurationMakesTheFileCurrentAndSaveNeverAsks) {
  change_something();
  commands.request_document_command(kCommandSave);
  EXPECT_TRUE(doc.boxes.empty());
  ASSERT_TRUE(doc.browser_open);
  EXPECT_EQ(doc.choose(work, u"Sample"), 0);
  EXPECT_TRUE(exists(at("Sample.conf")));
  EXPECT_EQ(u8(document_name()), at("Sample.conf"));

  // With a current name Save writes it at once, still without a question.
  doc.boxes.clear();
  std::filesystem::remove(at("Sample.conf"));
  change_something();
  commands.request_document_command(kCommandSave);
  EXPECT_TRUE(exists(at("Sample.conf")));
  ASSERT_EQ(doc.boxes.size(), 1u);
  EXPECT_EQ(u8(last_box().text), "Save as : " + at("Sample.conf"));
  EXPECT_EQ(is_configuration_modified(), 0);
}

TEST_F(Documents, ExportAddsTxtUnlessTheNameEndsInIt) {
  commands.request_document_command(kCommandExport);
  EXPECT_EQ(doc.browser_mask, kMaskInformation);
  EXPECT_EQ(doc.choose(work, u"list"), 0);
  ASSERT_TRUE(exists(at("list.txt")));
  EXPECT_NE(read_file(at("list.txt")).find("Configurations List"), std::string::npos);
  commands.request_document_command(kCommandExport);
  EXPECT_EQ(doc.choose(work, u"other.TXT"), 0);
  EXPECT_TRUE(exists(at("other.TXT")));
  EXPECT_FALSE(exists(at("other.TXT.txt")));
  // The export's cancel does nothing.
  commands.request_document_command(kCommandExport);
  EXPECT_EQ(doc.cancel_browser(), 0);
}

TEST_F(Documents, AnExistingFileAsksBeforeOverwritingAndNoKeepsTheBrowser) {
  write_file(at("Sample.conf"), "old");
  commands.request_document_command(kCommandSaveAs);
  EXPECT_EQ(doc.choose(work, u"Sample"), 1);  // the browser stays open
  ASSERT_EQ(doc.boxes.size(), 1u);
  EXPECT_EQ(last_box().text, kOverwriteText);
  EXPECT_EQ(u8(last_box().text), "Would you like to overwrite existing file ?  \n ");
  EXPECT_EQ(u8(last_box().title), "Warning");
  EXPECT_EQ(last_box().style, kBoxYesNo);
  doc.answer(kAnswerNo);
  EXPECT_EQ(read_file(at("Sample.conf")), "old");
  EXPECT_TRUE(doc.browser_open);
  // Yes overwrites and hides the browser.
  EXPECT_EQ(doc.choose(work, u"Sample"), 1);
  doc.answer(kAnswerYes);
  EXPECT_NE(read_file(at("Sample.conf")), "old");
  EXPECT_FALSE(doc.browser_open);
  EXPECT_EQ(u8(doc.boxes.back().text), "Save as : " + at("Sample.conf"));
}

TEST_F(Documents, SaveDialogNamesWithInvalidCharactersGetCode8) {
  struct Case {
    const char16_t* name;
    bool refused;
  } cases[] = {{u"", true}, {u"a/b", true}, {u"a:b", true}, {u"a\"b", true}, {u"a b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    doc.error_codes.clear();
    commands.request_document_command(kCommandSaveAs);
    const int keep = doc.choose(work, c.name);
    if (c.refused) {
      EXPECT_EQ(keep, 1);
      EXPECT_EQ(doc.error_codes, std::vector<int>{8});
    } else {
      EXPECT_EQ(keep, 0);
      EXPECT_TRUE(doc.error_codes.empty());
      EXPECT_TRUE(exists(at("a b.conf")));
    }
  }
  EXPECT_EQ(u8(error_box_text(8)), "File name can not be empty or include invalid characters /\\:*?<>\"| \n");
  // A name that would make the path too long is refused the same way, never cut.
  doc.error_codes.clear();
  commands.request_document_command(kCommandSaveAs);
  EXPECT_EQ(doc.choose(work, std::u16string(252, u'n')), 1);  // 252 + ".conf" passes 255
  EXPECT_EQ(doc.error_codes, std::vector<int>{8});
}

TEST_F(Documents, DownloadAndUpgradeFilesAreCheckedBeforeTheirPages) {
  ASSERT_EQ(scan_binding().SaveConfigFileAs(u16(at("Cfg.CONF")).c_str()), 0);
  write_file(at("x.cfg"), "x");
  write_file(at("fw.PKG"), "x");
  write_file(at("fw.zip"), "x");
  struct Case {
    int command;
    const char16_t* name;
    int code;  // 0: the page opens
  } cases[] = {
      {kCommandDownloadPage, u"Cfg.CONF", 0}, {kCommandDownloadPage, u"x.cfg", 5},
      {kCommandDownloadPage, u"none.conf", 4}, {kCommandDownloadPage, u"", 8},
      {kCommandUpgradePage, u"fw.PKG", 0},    {kCommandUpgradePage, u"fw.zip", 5},
      {kCommandUpgradePage, u"none.bin", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.name));
    doc.error_codes.clear();
    doc.operation_pages.clear();
    commands.request_document_command(c.command);
    EXPECT_TRUE(doc.browser_open_mode);
    EXPECT_EQ(doc.browser_mask, c.command == kCommandUpgradePage ? kMaskPackage : kMaskConfiguration);
    const int keep = doc.choose(work, c.name);
    if (c.code == 0) {
      EXPECT_EQ(keep, 0);
      ASSERT_EQ(doc.operation_pages.size(), 1u);
      EXPECT_EQ(doc.operation_pages[0].first, c.command == kCommandUpgradePage ? kPageUpgrade : kPageDownload);
      EXPECT_EQ(u8(doc.operation_pages[0].second), at(u8(c.name)));
    } else {
      EXPECT_EQ(keep, 1);
      EXPECT_EQ(doc.error_codes, std::vector<int>{c.code});
      EXPECT_TRUE(doc.operation_pages.empty());
    }
  }
  EXPECT_EQ(u8(error_code_text(5)), "Invalid file format.");
}

TEST_F(Documents, NewOpenAndExitAfterAChangeAskFirst) {
  for (int command : {kCommandNew, kCommandOpen, kCommandExit, kCommandUploadPage, kCommandClose}) {
    SCOPED_TRACE(command);
    doc.boxes.clear();
    doc.events.clear();
    change_something();
    commands.request_document_command(command);
    ASSERT_EQ(doc.boxes.size(), 1u);
    EXPECT_EQ(u8(last_box().text), "Would you like to save your changes ?  \n ");
    EXPECT_EQ(u8(last_box().title), "Warning");
    EXPECT_EQ(last_box().style, kBoxYesNoCancel);
    EXPECT_TRUE(doc.events.empty());  // nothing ran yet
    EXPECT_EQ(documents.pending, command);
    // No: the changes go and the command runs.
    doc.answer(kAnswerNo);
    EXPECT_EQ(is_configuration_modified(), 0);
    EXPECT_FALSE(doc.events.empty());
    EXPECT_EQ(documents.pending, -1);
  }
  // Unchanged, nothing is asked.
  doc.boxes.clear();
  commands.request_document_command(kCommandExit);
  EXPECT_TRUE(doc.boxes.empty());
  EXPECT_EQ(doc.count("exit"), 1u);
}

TEST_F(Documents, YesSavesTheCurrentFileThenRunsTheCommand) {
  set_document_name(u16(at("Doc.conf")));
  change_something();
  commands.request_document_command(kCommandExit);
  doc.answer(kAnswerYes);
  EXPECT_TRUE(exists(at("Doc.conf")));
  EXPECT_EQ(doc.count("exit"), 1u);
  EXPECT_EQ(u8(last_box().text), "Save as : " + at("Doc.conf"));
  EXPECT_EQ(is_configuration_modified(), 0);
}

TEST_F(Documents, YesWithoutAFileSavesThroughTheDialogAndTheNoticeRunsTheCommand) {
  change_something();
  commands.request_document_command(kCommandClose);
  doc.answer(kAnswerYes);
  ASSERT_TRUE(doc.browser_open);
  EXPECT_EQ(doc.count("config-page-closed 1"), 0u);
  EXPECT_EQ(doc.choose(work, u"Kept"), 0);
  EXPECT_TRUE(exists(at("Kept.conf")));
  EXPECT_EQ(doc.count("config-page-closed 1"), 0u);  // waits for the notice
  doc.answer(kAnswerOk);
  EXPECT_EQ(doc.count("config-page-closed 0"), 1u);
  EXPECT_EQ(doc.count("browser-destroyed"), 1u);
  EXPECT_EQ(doc.count("config-page-closed 1"), 1u);
  EXPECT_EQ(commands.file_browser(), nullptr);
  EXPECT_EQ(documents.pending, -1);
}

// Yes, Cancel, Exit: the cancelled save dialog keeps the edits and the
// program; nothing waits behind it any more.
TEST_F(Documents, CancellingTheSaveDialogChangesNothingAndDropsTheCommand) {
  change_something();
  commands.request_document_command(kCommandExit);
  doc.answer(kAnswerYes);
  ASSERT_TRUE(doc.browser_open);
  EXPECT_EQ(doc.cancel_browser(), 0);
  EXPECT_EQ(doc.count("exit"), 0u);
  EXPECT_EQ(is_configuration_modified(), 1);
  EXPECT_EQ(documents.pending, -1);
  // A later save and its notice run nothing either.
  commands.request_document_command(kCommandSaveAs);
  EXPECT_EQ(doc.choose(work, u"Later"), 0);
  doc.answer(kAnswerOk);
  EXPECT_EQ(doc.count("exit"), 0u);
  // The question's Cancel drops the command as well.
  change_something();
  commands.request_document_command(kCommandExit);
  doc.answer(kAnswerCancel);
  EXPECT_EQ(documents.pending, -1);
  EXPECT_EQ(doc.count("exit"), 0u);
  EXPECT_EQ(is_configuration_modified(), 1);
}

TEST_F(Documents, AFailedSaveKeepsNameAndFlagsAndDoesNotRunTheCommandLater) {
  set_document_name(u16(temp.path("missing/Doc.conf")));
  change_something();
  commands.request_document_command(kCommandExit);
  doc.answer(kAnswerYes);
  ASSERT_EQ(doc.error_codes.size(), 1u);
  EXPECT_NE(doc.error_codes[0], 0);
  EXPECT_EQ(u8(document_name()), temp.path("missing/Doc.conf"));
  EXPECT_EQ(is_configuration_modified(), 1);
  EXPECT_EQ(doc.count("exit"), 0u);
  EXPECT_EQ(documents.pending, -1);
}

TEST_F(Documents, AStoreWithoutTabListDoesNotStopTheSave) {
  // A model revision the map has no page tree for: the store answers 3.
  set_current_configuration(u"KESTRAVON A334", u"9.99.99");
  EXPECT_EQ(store_settings_to_device(), 3);
  commands.request_document_command(kCommandSaveAs);
  EXPECT_EQ(doc.choose(work, u"Stored"), 0);
  EXPECT_TRUE(exists(at("Stored.conf")));
}

TEST_F(Documents, OpenShowsTheConfigurationWithTheMapsModelName) {
  ASSERT_EQ(scan_binding().SaveConfigFileAs(u16(at("Open.conf")).c_str()), 0);
  set_current_configuration(u"", u"");
  select(u"KESTRAVON A314", u"2.00.01");  // something else is loaded
  change_something();
  commands.request_document_command(kCommandOpen);
  doc.answer(kAnswerNo);
  ASSERT_TRUE(doc.browser_open);
  EXPECT_TRUE(doc.browser_open_mode);
  EXPECT_EQ(doc.choose(work, u"Open.conf"), 0);
  EXPECT_EQ(u8(document_name()), at("Open.conf"));
  EXPECT_EQ(u8(current_model_name()), "KESTRAVON A334");
  EXPECT_EQ(u8(current_revision()), "1.00.05");
  ASSERT_FALSE(doc.titles.empty());
  EXPECT_EQ(u8(doc.titles.back()), " A334 1.00.05");
  EXPECT_NE(current_tab_list(), nullptr);  // the page has its tree
  EXPECT_EQ(came_from_scanner(), 0);
  EXPECT_EQ(is_configuration_modified(), 0);
  EXPECT_EQ(doc.count("save-items 1"), 1u);
  EXPECT_EQ(doc.count("nulvo"), 1u);
  EXPECT_TRUE(doc.error_codes.empty());
  // An empty name keeps the browser with code 5.
  commands.request_document_command(kCommandOpen);
  EXPECT_EQ(doc.choose(work, u""), 1);
  EXPECT_EQ(doc.error_codes, std::vector<int>{5});
}

// A copy of a .conf's old content that an interrupted save left beside it:
// opening the file says the file may hold part of that save and where the
// whole old content is; a rewrite in place is refused with a code of its own
// and says where the copy is, the file as it was; a save that lands says so,
// and that the copy is still there.
TEST_F(Documents, AnInterruptedSavesCopyIsToldOnOpenRefusedSaveAndLandedSave) {
  if (!can_switch_user()) GTEST_SKIP() << "a group the saver may not give needs root to set";
  const std::string file = at("Team.conf"), copy = at("Team.conf.old~");
  const std::u16string path = u16(file);
  ASSERT_EQ(scan_binding().SaveConfigFileAs(path.c_str()), 0);
  // A group the saver (without root's rights) may not give the new file: its
  // save rewrites the file in place.
  ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), kOtherUid), 0);
  const std::string before = read_file(file);
  write_file(copy, "the whole old content");
  const std::string interrupted =
      "A save of this file was interrupted, and the file may hold part of it. Its whole old content is kept in " +
      copy + ".";

  commands.request_document_command(kCommandOpen);
  ASSERT_EQ(doc.choose(work, u"Team.conf"), 0);
  ASSERT_FALSE(doc.boxes.empty());
  EXPECT_EQ(u8(last_box().text), interrupted);
  EXPECT_EQ(u8(last_box().title), "Warning");

  change_something();
  {
    PlainFileUser plain;
    EXPECT_EQ(scan_binding().SaveConfigFileAs(path.c_str()), kv::scan::kPlainOldCopyKept);
    commands.request_document_command(kCommandSave);
  }
  ASSERT_EQ(doc.error_codes, std::vector<int>{kv::scan::kPlainOldCopyKept});
  ASSERT_EQ(doc.save_notes.size(), 1u);
  EXPECT_EQ(u8(error_box_text(doc.error_codes[0], doc.save_notes[0])),
            "Failed to save file; the file is kept as it was.\r\n" + interrupted + "\r\nMove that copy elsewhere to save again.\n");
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(is_configuration_modified(), 1);

  // root's save gives the new file the group and lands by a rename.
  commands.request_document_command(kCommandSave);
  EXPECT_EQ(u8(last_box().text), "Save as : " + file +
                                     "\r\nThe file is saved. An earlier save of it was interrupted; the content the "
                                     "file had before that save is still kept in " +
                                     copy + ".");
  EXPECT_EQ(u8(last_box().title), "Notice");
  EXPECT_EQ(is_configuration_modified(), 0);
  EXPECT_EQ(read_file(copy), "the whole old content");
}

TEST_F(Documents, OpenOfAFirstGenerationFileSwitchesToScanvira) {
  ASSERT_EQ(load_first_generation_library(), LoadOutcome::kBound);
  const std::u16string bin = u16(std::string(KV_BIN_DIR) + "/bin");
  ASSERT_EQ(scan_binding().NewConfig(u"ZEVO", u"KESTRAVON F384", u"2.00", bin.c_str()), 0);
  ASSERT_EQ(scan_binding().SaveConfigFileAs(u16(at("First.conf")).c_str()), 0);
  ASSERT_EQ(load_scan_library(), LoadOutcome::kBound);
  commands.request_document_command(kCommandOpen);
  EXPECT_EQ(doc.choose(work, u"First.conf"), 0);
  EXPECT_EQ(current_library(), LibraryKind::kScanvira);
  EXPECT_EQ(u8(current_model_name()), "KESTRAVON F384");
  EXPECT_TRUE(doc.error_codes.empty());
}

TEST_F(Documents, AFileNeitherLibraryOpensLeavesTheFirstLibraryBound) {
  write_file(at("Bad.conf"), std::string(300, 'z'));
  commands.request_document_command(kCommandOpen);
  EXPECT_EQ(doc.choose(work, u"Bad.conf"), 1);
  ASSERT_EQ(doc.error_codes.size(), 1u);
  EXPECT_NE(doc.error_codes[0], 0);
  EXPECT_EQ(current_library(), LibraryKind::kScan);
  EXPECT_EQ(is_2d_library_loaded(), 1);
  EXPECT_TRUE(document_name().empty());
}

TEST_F(Documents, TheModelIsTheMapsModuleRow) {
  struct Case {
    const char* info;
    const char* family;
    const char* model;
    const char* revision;
    const char* title;
  } cases[] = {
      {"ZEVO KESTRAVON A334 1.00.05", "ZEVO", "KESTRAVON A334", "1.00.05", " A334 1.00.05"},
      {"ZEVO KESTRAVON A334BT 3.00", "ZEVO", "KESTRAVON A334BT", "3.00", " A334BT 3.00"},
      // A word no row names stays as it is.
      {"ZEVO KESTRAVON Q999 1.00", "ZEVO", "Q999", "1.00", " Q999 1.00"},
      // Another family: the first word and the whole text as title.
      {"OEM KESTRAVON A334 2.00.01", "OEM", "KESTRAVON", "A334", "KESTRAVON A334 2.00.01"},
      {"OEM A314 2.00.01", "OEM", "KESTRAVON A314", "2.00.01", "A314 2.00.01"},
      {"ZEVO", "ZEVO", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    const LoadedConfiguration got = parse_loaded_configuration(u16(c.info), u16(c.family));
    EXPECT_EQ(u8(got.model), c.model);
    EXPECT_EQ(u8(got.revision), c.revision);
    EXPECT_EQ(u8(got.title), c.title);
  }
}

TEST_F(Documents, NewThroughTheRevisionChooserAndTheModeDialog) {
  change_something();
  commands.request_document_command(kCommandNew);
  doc.answer(kAnswerNo);
  ASSERT_TRUE(doc.chooser);
  EXPECT_EQ(doc.count("config-page-closed 1"), 1u);
  // No row selected: nothing happens.
  RevisionChoice none{u"", u"KESTRAVON A314", u"A314"};
  EXPECT_EQ(doc.chooser(&none), 0);
  EXPECT_TRUE(doc.titles.empty());
  // An unknown revision: both libraries refuse, the chooser stays, scan stays bound.
  RevisionChoice bad{u"Revision 7.77", u"KESTRAVON A314", u"A314"};
  EXPECT_EQ(doc.chooser(&bad), 1);
  ASSERT_EQ(doc.error_codes.size(), 1u);
  EXPECT_EQ(current_library(), LibraryKind::kScan);
  RevisionChoice good{u"Revision 2.00.01", u"KESTRAVON A314", u"A314"};
  EXPECT_EQ(doc.chooser(&good), 0);
  EXPECT_EQ(u8(current_model_name()), "KESTRAVON A314");
  EXPECT_EQ(u8(current_revision()), "2.00.01");
  ASSERT_EQ(doc.titles.size(), 1u);
  EXPECT_EQ(u8(doc.titles[0]), "A314 2.00.01");
  EXPECT_EQ(is_configuration_modified(), 0);
  ASSERT_TRUE(doc.mode_dialog);
  // "Read from the scanner" opens the upload page.
  doc.mode_dialog(0);
  ASSERT_EQ(doc.operation_pages.size(), 1u);
  EXPECT_EQ(doc.operation_pages[0].first, kPageUpload);
  EXPECT_EQ(came_from_scanner(), 1);
  doc.mode_dialog(1);
  EXPECT_EQ(came_from_scanner(), 0);
}

// A new configuration of every version row of the map, made as the user
// makes it right after plenzo starts (New, then a revision), lists what a
// user of such a scanner expects; storing that list back changes no byte of
// the default image (each default byte is the one the setting's converter
// writes, an empty text is what the page stores for it); so the Nulvo button
// has nothing to program. One change on a page, Keyboard Record Suffix TAB
// (the serial suffix follows where the model shows it), is then all that
// the stored image and the sheet carry.
TEST_F(Documents, ANewConfigurationListsTheSettingsAUserExpects) {
  using Expected = std::vector<std::pair<std::string, std::string>>;
  const Expected every = {{"Trigger Mode", "Trigger"},
                          {"Good Read Beep", "On"},
                          {"No Read Beep Duration", "10"},
                          {"Code 39", "Enable"},
                          {"Code 39 Minimum Length", "1"},
                          {"Code 39 Maximum Length", "48"},
                          {"Code 128", "Enable"},
                          {"Code 128 Minimum Length", "1"},
                          {"EAN-13", "Enable"},
                          {"UPC-A", "Enable"},
                          {"Interleaved 2 of 5", "Enable"}};
  const Expected serial = {{"Baud Rate", "9600"}, {"Data Format", "8-N-1"}, {"Flow Control", "None"}};
  const Expected second = {{"Aimer", "On"},       {"Same Code Delay", "1"}, {"Code 128 Maximum Length", "300"},
                           {"QR Code", "Enable"}, {"Data Matrix", "Enable"}, {"PDF417", "Enable"}};
  // Listed for the wired models only: the Bluetooth model's list ends at its batch page.
  const Expected wired = {{"Time Stamp Format", "None"}, {"Australia Post Custom Format", "None"}};
  const Expected first = {{"Code 128 Maximum Length", "255"}, {"Beeper Volume", "Medium"}};
  struct Model {
    std::vector<const Expected*> groups;
    Expected own;
  };
  const std::map<std::u16string, Model> models = {
      {u"KESTRAVON A334", {{&serial, &second, &wired}, {{"Host Interface", "RS-232"}}}},
      {u"KESTRAVON A334BT",
       {{&second},
        {{"Host Interface", "Bluetooth HID"},
         {"Bluetooth PIN Code", ""},
         {"Discoverable Time", "Always"},
         {"Quantity Output", "Off"}}}},
      {u"KESTRAVON A314", {{&serial, &second, &wired}, {{"Host Interface", "RS-232"}}}},
      {u"KESTRAVON F384", {{&serial, &first}, {{"Host Interface", "PS2 Keyboard"}}}},
      {u"KESTRAVON F344", {{&serial, &first}, {{"Host Interface", "IBM 46xx Port 5B"}}}},
      {u"KESTRAVON F314", {{&serial, &first}, {{"Host Interface", "RS-232"}}}},
  };
  // Every version row of every module, as the revision chooser lists them
  // (the map is the same for both libraries).
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  const ScanTables& tables = scan_tables();
  for (int m = 0; m < kv::scan::kModuleRows && tables.modules[m].name[0]; ++m)
    for (int v = 0; v < 64 && tables.modules[m].versions[v] >= 0; ++v) {
      const kv::scan::VersionRow& version = tables.versions[tables.modules[m].versions[v]];
      rows.emplace_back(tables.modules[m].name, std::u16string(u"Revision ") + version.name);
    }
  ASSERT_EQ(rows.size(), 10u);

  ConfigurationServices page_services = configuration_page_services();
  kv::sheet::SheetFlow sheet_flow = make_sheet_flow(page_services);
  // A sheet that should not be made goes to the test's folder.
  sheet_flow.hooks().sheet_path = [this](char16_t* out, size_t capacity, const char16_t*) {
    const std::u16string p = u16(at("sheet.rtf"));
    out[p.copy(out, capacity - 1)] = 0;
    return out;
  };
  for (const auto& [model, revision] : rows) {
    SCOPED_TRACE(u8(model) + " " + u8(revision));
    // No row holds what an earlier model's pages left in it (the first-
    // generation models all show the same pages).
    put_back_scan_rows();
    ASSERT_TRUE(models.count(model));
    const Model& expected = models.at(model);
    commands.request_document_command(kCommandNew);
    ASSERT_TRUE(doc.chooser);
    const RevisionChoice choice{revision.c_str(), model.c_str(), model.c_str()};
    ASSERT_EQ(doc.chooser(&choice), 0);
    ASSERT_EQ(write_configuration_list(services, u16(at("list.txt")).c_str()), 0);
    // "  - <caption padded to 50> : <value>", the first line of each caption.
    std::map<std::string, std::string> listed;
    std::istringstream lines(read_file(at("list.txt")));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(" : ");
      if (line.rfind("  - ", 0) != 0 || colon == std::string::npos) continue;
      std::string caption = line.substr(4, colon - 4);
      caption.erase(caption.find_last_not_of(' ') + 1);
      listed.emplace(caption, line.substr(colon + 3));
    }
    std::vector<const Expected*> groups = expected.groups;
    groups.push_back(&every);
    groups.push_back(&expected.own);
    for (const Expected* group : groups)
      for (const auto& [caption, value] : *group) {
        ASSERT_TRUE(listed.count(caption)) << caption;
        EXPECT_EQ(listed[caption], value) << caption;
      }

    auto& b = scan_binding();
    const std::vector<uint8_t> defaults(b.GetDefaultBuffer(), b.GetDefaultBuffer() + 4096);
    ASSERT_EQ(store_settings_to_device(), 0);
    const uint8_t* stored = b.GetCurrentParamBuffer();
    for (size_t i = 0; i < defaults.size(); ++i)
      if (stored[i] != defaults[i])
        ADD_FAILURE() << "byte " << i << ": default " << int{defaults[i]} << ", stored " << int{stored[i]};
    EXPECT_EQ(run_nulvo_button(sheet_flow, page_services).kind, NulvoButtonResult::kNothingChanged);

    // The keyboard suffix's editor writes its option, then its listener
    // makes the serial suffix follow.
    BoundSettingRows setting_rows;
    const int32_t keyboard_suffix = setting_rows.id_by_name(u"ID_KB_SUFFIX");
    set_setting_value(keyboard_suffix, 2);  // TAB
    sync_record_suffix(setting_rows, keyboard_suffix);
    std::vector<uint8_t> changed = defaults;
    changed[b.get_chars(u"RecordSuffix0") - stored] = '\t';
    changed[b.get_chars(u"RecordSuffix1") - stored] = 0xFF;
    ASSERT_EQ(run_nulvo_button(sheet_flow, page_services).kind, NulvoButtonResult::kStartViewer);
    for (size_t i = 0; i < changed.size(); ++i)
      if (stored[i] != changed[i])
        ADD_FAILURE() << "byte " << i << ": expected " << int{changed[i]} << ", stored " << int{stored[i]};
    // The sheet's triples: position and value of each byte that differs.
    std::vector<int> wanted, carried;
    for (size_t i = 0; i < size_t{kv::sheet::kComparedPositions}; ++i)
      if (changed[i] != defaults[i]) wanted.insert(wanted.end(), {int(i >> 8), int(i & 0xFF), int{changed[i]}});
    kv::sheet::ChangedParameterList changes;
    kv::sheet::collect_changed_parameters(sheet_flow.services(), changes, kv::sheet::DefaultsOf::kConfiguration);
    carried.assign(changes.triples, changes.triples + 3 * changes.count);
    EXPECT_EQ(carried, wanted);
  }
}

TEST_F(Documents, AboutAndHelpTexts) {
  commands.show_about_box();
  // The map's window title and product text; no owner line, no address.
  EXPECT_EQ(u8(last_box().text).rfind("Kestravon Dravelkit\nKestravon 2D Scanners\nConfiguration Utility", 0), 0u);
  EXPECT_EQ(u8(last_box().title), "  About");
  commands.show_help_box();
  EXPECT_EQ(u8(last_box().title), "  Help");
  const std::string help = u8(last_box().text);
  EXPECT_EQ(help.rfind("Kestravon Dravelkit is an useful utility", 0), 0u);
  EXPECT_NE(help.find("\n\n\xE2\x97\x8F Upgrade\n   Upgrade your scanner firmware."), std::string::npos);
  EXPECT_NE(help.find("\xE2\x80\x9C" "Ferroquill Premium" "\xE2\x80\x9D"), std::string::npos);
  EXPECT_EQ(last_box().style, kBoxOk);
}

}  // namespace
}  // namespace kv::test

