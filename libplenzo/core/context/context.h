// The UI library's context: every piece of state the library keeps between
// calls lives in one object the program makes in main and installs for the
// run, as an interpreter keeps its state in one record. Tests make one per
// test, so nothing one test leaves behind reaches the next.
//
// The context holds the stage and every other part; they do not point back
// at it. An object the program hands around carries its own state (the Host
// keeps its service state), and the library's calls, the entry points whose
// signatures are fixed (control hooks, timer callbacks, the host services)
// among them, reach their part through current_context(). Each library with
// state keeps it in its own part, made on first use and freed with the
// context; only that library sees the part's members.
//
// The window thread only: another thread that needs the host is handed the
// Host* when it starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "libplenzo/print_services/printer_record.h"

namespace kv::host {
class Host;
}

namespace kv::raster {
class FontService;
}

namespace kv::ui {

struct StagePart;     // kvplenzo_stage: the stage, its hooks, the timer wheel, the key states
struct RenderPart;    // kvplenzo_core render/: frame state, dirty list, back buffer, font aliases, glyph cache
struct ImagePart;     // kvplenzo_core images/: the bitmap registry, the 1-bit BMP palette
struct FilesPart;     // kvplenzo_files: the first-match find record
struct PacksPart;     // kvplenzo_packs: the string intern table
struct RegistryPart;  // kvplenzo_registry: the object-description registry
struct ControlsPart;  // kvplenzo_controls: class registry, skin copies and faces, control state

class Context {
 public:
  // What the program chooses; the rest of the state starts empty.
  struct Config {
    kv::host::Host* host = nullptr;  // the window host the services and the shell use
    int32_t image_side_limit = 0;    // largest image side decoded; 0: the decoders' own (16384)
    std::string lang_pack_folder = "./libplenzo/resouce_manager/strings";  // build_lang_pack searches it
    std::u16string skin_folder{};    // where skins load from, ending in '/'; empty: the program's folder
    kv::raster::FontService* fonts = nullptr;  // text's fonts, outliving the context; null: FreeType
    PrintServices print{};           // what the print dialog prints through; empty: no printer listed
  };

  explicit Context(Config config);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Config config;

  // One part per library with state, made by that library at its first use
  // and freed with the context through the deleter the library stored.
  template <class P>
  using Part = std::unique_ptr<P, void (*)(P*)>;
  Part<StagePart> stage{nullptr, nullptr};
  Part<RenderPart> render{nullptr, nullptr};
  Part<ImagePart> images{nullptr, nullptr};
  Part<FilesPart> files{nullptr, nullptr};
  Part<PacksPart> packs{nullptr, nullptr};
  Part<RegistryPart> registry{nullptr, nullptr};  // between registry_init and registry_exit
  Part<ControlsPart> controls{nullptr, nullptr};
};

// The installed context; null when none is.
Context* current_context();

// Frees a part that holds nothing else to free.
template <class P>
void delete_part(P* part) {
  delete part;
}

// The installed context's part at `member`, made empty at its first use with
// `deleter` (which frees what the part holds, then the part); null when no
// context is installed.
template <class P>
P* installed_part(Context::Part<P> Context::*member, std::type_identity_t<void (*)(P*)> deleter = &delete_part<P>) {
  Context* c = current_context();
  if (!c) return nullptr;
  Context::Part<P>& part = c->*member;
  if (!part) part = Context::Part<P>(new P{}, deleter);
  return part.get();
}

// Installs a context for the scope's life and puts back the one installed
// before it.
class ContextScope {
 public:
  explicit ContextScope(Context& context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Context* previous_;
};

}  // namespace kv::ui
