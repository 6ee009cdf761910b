// A stage for each test, classes to make instances from, and handlers that
// write what they receive into one log.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"
#include "libplenzo/core/stage/stage.h"
#include "libplenzo/host/headless_host.h"

namespace kv::ui::test {

struct EventLog {
  static inline std::vector<std::string> lines;
  static void add(std::string s) { lines.push_back(std::move(s)); }
  // "<id> <event> <x> <y>"
  static std::string event(Instance* owner, int32_t e, intptr_t x, intptr_t y) {
    return std::to_string(get_instance_id(owner)) + " " + std::to_string(e) + " " + std::to_string(x) + " " +
           std::to_string(y);
  }
};

inline int32_t log_event(int32_t e, Instance* owner, intptr_t x, intptr_t y) {
  EventLog::add(EventLog::event(owner, e, x, y));
  return 7;
}

inline intptr_t log_message(int32_t m, Instance* sender, Instance* target, intptr_t p, intptr_t n) {
  EventLog::add("msg " + std::to_string(get_instance_id(target)) + " " + std::to_string(m) + " from " +
                std::to_string(get_instance_id(sender)) + " " + std::to_string(p) + " " + std::to_string(n));
  return 5;
}

// A debug console on a headless host, so that log_printf lines can be read.
struct LogCapture {
  kv::host::HeadlessHost host;
  Context ui{{.host = &host}};
  ContextScope scope{ui};
  LogCapture() {
    kv::host::create_debug_console(u"test");
    kv::host::open_debug_console(1);
  }
  std::string text() const { return host.log(); }
};

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventLog::lines.clear();
    stage_init();
    stage = current_stage();
    root = get_root();
    component = register_component_class(u"box", nullptr);
    shape = define_shape(0x6100, 10, 5);
  }
  void TearDown() override {
    stage_exit();
  }

  // A shape class with bounds {0, 0, 20 w, 20 h}, as skin files define them.
  int32_t define_shape(int32_t id, int32_t w, int32_t h) {
    auto* bounds = static_cast<Rect*>(pool_calloc(stage_pool(), sizeof(Rect)));
    *bounds = {0, 0, 20 * w, 20 * h};
    auto* record = static_cast<ClassRecord*>(pool_calloc(stage_pool(), sizeof(ClassRecord)));
    record->definition = bounds;
    record->kind = kClassShape;
    set_class_record(stage, id, record);
    return id;
  }

  Instance* box(Instance* parent, int32_t id, int32_t x = 0, int32_t y = 0, uint32_t flags = kCreateVisible) {
    return create_instance(component, parent, x, y, flags, id);
  }

  // The ids of a container's display list and of its container list.
  static std::vector<int32_t> display_ids(Instance* parent) {
    std::vector<int32_t> ids;
    for (Instance* c = parent->container->first_child; c; c = c->next) ids.push_back(get_instance_id(c));
    return ids;
  }
  static std::vector<int32_t> container_ids(Instance* parent) {
    std::vector<int32_t> ids;
    for (Instance* c = parent->container->first_container; c; c = c->container->next_container)
      ids.push_back(get_instance_id(c));
    return ids;
  }

  Context ui{{}};  // the stage's state, fresh for each test
  ContextScope scope{ui};
  Stage* stage = nullptr;
  Instance* root = nullptr;
  int32_t component = 0;
  int32_t shape = 0;
};

}  // namespace kv::ui::test
