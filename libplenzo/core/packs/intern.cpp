// The string intern table.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/packs/packs.h"
#include "libplenzo/core/packs/packs_part.h"
#include "libplenzo/core/registry/registry.h"

namespace kv::ui {

namespace {

void release(InternEntry* e) {
  std::free(e->text);
  std::free(e);
}

void release_all(PacksPart& table) {
  for (InternEntry*& head : table.buckets) {
    while (head) {
      InternEntry* e = head;
      head = e->next;
      release(e);
    }
  }
  for (InternEntry* e : table.cleared) release(e);
  table.cleared.clear();
}

}  // namespace

PacksPart* packs_part() {
  // The teardown given here frees every entry, live or cleared, and then the part itself.
  return installed_part(&Context::packs, [](PacksPart* p) {
    release_all(*p);
    delete p;
  });
}

InternEntry* intern(const char* text, int value) {
  PacksPart* table = packs_part();
  if (!text || !table) return nullptr;
  // There are 512 buckets, chosen by name_hash. link ends on the last next pointer of the chain,
  // which is where a new entry is appended.
  InternEntry** link = &table->buckets[name_hash(text) % 512];
  for (; *link; link = &(*link)->next)
    if (std::strcmp((*link)->text, text) == 0) return *link;
  auto* e = static_cast<InternEntry*>(std::malloc(sizeof(InternEntry)));
  char* copy = strdup(text);
  if (!e || !copy) {
    std::free(e);
    std::free(copy);
    return nullptr;
  }
  *e = {copy, value, nullptr};
  *link = e;
  return e;
}

int intern_value(const char* text) {
  // Looking up an unknown text adds it to the table with value 0.
  InternEntry* e = intern(text, 0);
  return e ? e->value : 0;
}

const char* intern_name(const char* text) {
  InternEntry* e = intern(text, 0);
  return e ? e->text : nullptr;
}

void intern_clear() {
  PacksPart* table = packs_part();
  if (!table) return;
  for (InternEntry*& head : table->buckets) {
    while (head) {
      InternEntry* e = head;
      head = e->next;
      // Cleared entries leave the lookup but are kept, so pointers already handed out stay valid
      // until intern_free.
      table->cleared.push_back(e);
    }
  }
}

void intern_free() {
  if (PacksPart* table = packs_part()) release_all(*table);
}

}  // namespace kv::ui
