// Skin definition text through the loader: any bytes load what they can
// (result 0), and every shape the file defined ends with its end record.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/skin/skin.h"
#include "libplenzo/core/stage/stage.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The UI library's context for the whole run; images stay small: sides up to 1024.
  static kv::ui::Context context({.image_side_limit = 1024});
  static kv::ui::ContextScope current(context);
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/skin_def_fuzz_XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) std::abort();
  ::close(fd);
  g_path = name;
  std::atexit([] { std::remove(g_path.c_str()); });
  // The loader's messages go to standard output.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  kv::ui::stage_init();
  kv::ui::reset_bitmap_registry();
  kv::ui::SkinProperty property{};
  if (kv::ui::load_def_file(g_path.c_str(), &property) != 0) std::abort();
  kv::ui::Stage* stage = kv::ui::current_stage();
  for (int32_t id = 0; id < 0x10000; ++id) {
    const kv::ui::ClassRecord* r = kv::ui::get_class_record(stage, id);
    if (!r || r->kind != kv::ui::kClassShape) continue;
    const kv::ui::ShapeCmd* block = static_cast<const kv::ui::ShapeDefinition*>(r->definition)->first;
    int index = 0, last = 0;
    while (const kv::ui::ShapeRecord* rec = kv::ui::next_shape_record(&block, &index)) last = rec->type;
    if (last != kv::ui::kShapeEnd) std::abort();
  }
  kv::ui::free_bitmap_registry();
  kv::ui::stage_exit();
  return 0;
}
