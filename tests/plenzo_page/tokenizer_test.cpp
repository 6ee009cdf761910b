// next_list_token: items closed by a separator, read from a copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plenzo/page/setting_access.h"
#include "values_support.h"

namespace {

using plenzo::ListTokenizer;
using plenzo::next_list_token;

std::vector<std::string> tokens(const char16_t* text, const char16_t* separator) {
  std::vector<std::string> out;
  ListTokenizer list;
  for (const char16_t* t = next_list_token(list, text, separator); t != nullptr;
       t = next_list_token(list, nullptr, separator))
    out.push_back(kv::test::u8(t));
  return out;
}

TEST(ListTokens, ItemsEndWithTheirSeparator) {
  struct Case {
    const char16_t* text;
    const char16_t* separator;
    std::vector<std::string> expect;
  } cases[] = {
      {u"(A) (B) ", u") ", {"(A", "(B"}},
      {u"(A) (B", u") ", {"(A"}},  // an item with no separator after it is not returned
      {u"", u") ", {}},
      {u"(1~5) ", u") ", {"(1~5"}},
      {u"(A) ) (B) ", u") ", {"(A", "", "(B"}},  // an empty item is an item
      {u"a,b,,c,", u",", {"a", "b", "", "c"}},
      {u"abc", u"", {"abc"}},  // an empty separator: the whole rest, once
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text, c.separator), c.expect) << kv::test::u8(c.text);
}

TEST(ListTokens, TheTextItselfIsNeverChanged) {
  // A row's user text is read in place: tokenising must not cut it.
  char16_t row[32] = u"(A) (B) ";
  ListTokenizer list;
  EXPECT_EQ(kv::test::u8(next_list_token(list, row, u") ")), "(A");
  EXPECT_EQ(kv::test::u8(next_list_token(list, nullptr, u") ")), "(B");
  EXPECT_EQ(next_list_token(list, nullptr, u") "), nullptr);
  EXPECT_EQ(next_list_token(list, nullptr, u") "), nullptr);  // and stays at the end
  EXPECT_EQ(kv::test::u8(row), "(A) (B) ");
}

TEST(ListTokens, NullSeparatorAndTwoListsAtOnce) {
  ListTokenizer a, b;
  EXPECT_EQ(next_list_token(a, u"(A) ", nullptr), nullptr);
  EXPECT_EQ(next_list_token(a, nullptr, u") "), nullptr) << "a null separator starts nothing";
  // Two lists read in turn keep their own places.
  EXPECT_EQ(kv::test::u8(next_list_token(a, u"(A) (B) ", u") ")), "(A");
  EXPECT_EQ(kv::test::u8(next_list_token(b, u"(1) (2) (3) ", u") ")), "(1");
  EXPECT_EQ(kv::test::u8(next_list_token(a, nullptr, u") ")), "(B");
  EXPECT_EQ(kv::test::u8(next_list_token(b, nullptr, u") ")), "(2");
  const char16_t* first = next_list_token(b, nullptr, u") ");
  EXPECT_EQ(kv::test::u8(first), "(3");
  EXPECT_EQ(next_list_token(a, nullptr, u") "), nullptr);
  EXPECT_EQ(kv::test::u8(first), "(3") << "an item stays valid while its list is read";
  // A tokenizer never started answers nothing.
  ListTokenizer fresh;
  EXPECT_EQ(next_list_token(fresh, nullptr, u") "), nullptr);
}

}  // namespace
