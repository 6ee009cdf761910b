// What the editor asks of the person in front of it: file choosers, message
// boxes, questions and the scanner-family choice. The window answers with
// real dialogs; tests answer from a script.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "editor_core/script_files.h"

namespace kv::editor {

enum class BoxIcon { kNone, kError, kWarning, kQuestion, kInformation };
// kYesNoDefaultNo: Yes and No, Enter answering No (the question before a
// file is replaced, as a Save dialog asks it).
enum class BoxButtons { kOk, kYesNo, kYesNoCancel, kYesNoDefaultNo };
enum class Answer { kOk, kYes, kNo, kCancel };

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Texts are UTF-8; "\r\n" is a line break.
  virtual Answer Box(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon) = 0;
  // A Save dialog (overwrite prompt on): the chosen path, or nullopt on Cancel.
  virtual std::optional<std::string> SaveFileName(const std::string& proposed,
                                                  const std::vector<FileFilter>& filters) = 0;
  // An Open dialog (the file must exist), with filter `selected` chosen.
  virtual std::optional<std::string> OpenFileName(const std::vector<FileFilter>& filters, int selected) = 0;
  // The scanner-family dialog (1105, or 1108 for the OEM variant): 1, 2, or 0 on Cancel.
  virtual int AskFamily(bool oem) = 0;
};

}  // namespace kv::editor
