// Shared pieces of the script package tests.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.h"
#include "scriptpkg/builder.h"
#include "scriptpkg/runner.h"

namespace kv::test {

// For a file that cannot be opened, both iterators are at the end at once, so the result is an
// empty vector.
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Truncates any earlier content. Failures are not reported to the caller.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Records what the builder and reader would show; answers questions with
// `answer`.
class RecordingSink : public MessageSink {
 public:
  void error(const std::string& text) override { errors.push_back(text); }
  bool ask_ok_cancel(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  // Yes/no questions are recorded and answered just like ok/cancel ones.
  bool ask_yes_no(const std::string& text) override { return ask_ok_cancel(text); }
  std::vector<std::string> errors;
  std::vector<std::string> questions;
  bool answer = true;
};

// A private folder for one test.
class TestFolder {
 public:
  // EXPECT rather than ASSERT lets the test go on. path() dereferences folder_, so it needs create
  // to have succeeded.
  TestFolder() : folder_(PrivateTempFolder::create("kvscptest-")) { EXPECT_TRUE(folder_); }
  std::string path(const std::string& name = "") const {
    // An empty name gives the folder itself, with no trailing slash.
    return name.empty() ? folder_->path() : folder_->path() + "/" + name;
  }

 private:
  std::unique_ptr<PrivateTempFolder> folder_;
};

// Gives nullptr when the list has no free node. Otherwise the node is filled before it is
// appended, and a description longer than the field is cut by snprintf.
inline ScriptListNode* add_script(ScriptList* list, const std::u16string& name, const std::string& body,
                                  const std::string& description = "") {
  ScriptListNode* n = TakeFreeNode(list);
  if (!n) return nullptr;
  SetScriptName(n, name.data(), name.size());
  SetScriptBody(n, reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
  std::snprintf(n->description, sizeof n->description, "%s", description.c_str());
  AppendNode(list, n);
  return n;
}

// Refills an existing slot in place after clearing it. Nothing is taken from or added to a list.
inline void set_security(ScriptListNode* slot, const std::u16string& name, const std::string& body,
                         const std::string& description = "") {
  ClearScriptNode(slot);
  SetScriptName(slot, name.data(), name.size());
  SetScriptBody(slot, reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()));
  std::snprintf(slot->description, sizeof slot->description, "%s", description.c_str());
}

inline std::u16string u16(const std::string& s) { return text::from_utf8(s); }

}  // namespace kv::test
