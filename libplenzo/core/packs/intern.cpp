// The string intern table.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libplenzo/core/packs/packs.h"
#include "libplenzo/core/registry/registry.h"

namespace kv::ui {

namespace {

InternEntry* g_buckets[512] = {};
// Entries taken out by intern_clear: their texts may still be in use.
std::vector<InternEntry*> g_cleared;

void release(InternEntry* e) {
  std::free(e->text);
  std::free(e);
}

void release_chains() {
  for (InternEntry*& head : g_buckets) {
    while (head) {
      InternEntry* e = head;
      head = e->next;
      release(e);
    }
  }
}

}  // namespace

InternEntry* intern(const char* text, int value) {
  if (!text) return nullptr;
  InternEntry** link = &g_buckets[name_hash(text) % 512];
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
  InternEntry* e = intern(text, 0);
  return e ? e->value : 0;
}

const char* intern_name(const char* text) {
  InternEntry* e = intern(text, 0);
  return e ? e->text : nullptr;
}

void intern_clear() {
  for (InternEntry*& head : g_buckets) {
    while (head) {
      InternEntry* e = head;
      head = e->next;
      g_cleared.push_back(e);
    }
  }
}

void intern_free() {
  release_chains();
  for (InternEntry* e : g_cleared) release(e);
  g_cleared.clear();
}

}  // namespace kv::ui
