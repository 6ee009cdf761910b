// One test program for the editor; each QtTest class registers itself and is
// run by name (the first argument) or, without one, all in turn.
#pragma once
#include <QObject>
#include <functional>

namespace kv::editor::test {
bool RegisterTestClass(const char* name, std::function<QObject*()> make);
}

#define EDITOR_TEST_CLASS(Class) \
  static const bool registered_##Class = kv::editor::test::RegisterTestClass(#Class, [] { return new Class; });
