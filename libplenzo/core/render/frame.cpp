// The frame pass: the dirty region collected from the containers marked for
// redraw, the scene drawn inside it, the region blitted.
#include <algorithm>
#include <new>

#include "libplenzo/core/context/context.h"
#include "libplenzo/core/images/images.h"
#include "libplenzo/core/render/render_internal.h"
#include "libplenzo/core/skin/skin.h"
#include "text/canvas_text.h"

namespace kv::ui {

namespace render {

namespace {

// Each edge lies beyond its opposite one.
constexpr Rect kEmptyClip{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};
// Twenty units make a pixel.
constexpr int32_t kOnePixel = 20;

// Adds and subtracts through unsigned arithmetic, so extreme coordinates wrap instead of
// overflowing a signed int.
int32_t add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

void unite(Rect* acc, const Rect& r) {
  // An empty rectangle adds nothing, and an empty accumulator is replaced rather than united, so
  // its coordinates never stretch the result.
  if (rect_is_empty(r)) return;
  if (rect_is_empty(*acc)) {
    *acc = r;
    return;
  }
  rect_union(*acc, r, acc);
}

Rect grown(const Rect& r) {
  // One pixel is 20 units on every side: {0, 0, 100, 100} becomes {-20, -20, 120, 120}.
  return {sub32(r.x0, kOnePixel), sub32(r.y0, kOnePixel), add32(r.x1, kOnePixel), add32(r.y1, kOnePixel)};
}

// The bounds a class definition starts with (shapes and text classes).
const Rect* definition_bounds(const Instance* i) {
  const ClassRecord* r = i->class_record;
  if (!r || !r->definition || (r->kind != kClassShape && r->kind != kClassText)) return nullptr;
  return static_cast<const Rect*>(r->definition);
}

// The text field's size as the container's clip; false without a field.
bool refresh_text_clip(Container* c) {
  const TextFieldOps& ops = text_field_ops();
  if (!c->text_field || !ops.size) return false;
  int32_t w = 0, h = 0;
  ops.size(c->text_field, &w, &h);
  // The field reports its size in pixels; the clip sits at the origin, converted to twips.
  c->clip = {0, 0, to_twips(w), to_twips(h)};
  return true;
}

// What an instance itself shows under m, grown by a pixel; false for nothing.
bool own_bounds(const Instance* i, const Matrix& m, Rect* out) {
  Rect r;
  switch (i->kind) {
    case kClassComponent: {
      const PathList* paths = i->container ? i->container->paths : nullptr;
      // A component with no paths, or with empty path bounds, shows nothing of its own.
      if (!paths || rect_is_empty(paths->bounds)) return false;
      transform_rect(paths->bounds, m, &r);
      break;
    }
    case kClassText:
      if (!i->container || !refresh_text_clip(i->container)) return false;
      r = i->container->clip;
      // A text field is only moved by the matrix, never scaled or turned.
      r = {add32(r.x0, m.tx), add32(r.y0, m.ty), add32(r.x1, m.tx), add32(r.y1, m.ty)};
      break;
    case kClassShape: {
      const Rect* b = definition_bounds(i);
      if (!b) return false;
      transform_rect(*b, m, &r);
      break;
    }
    default:
      return false;
  }
  if (rect_is_empty(r)) return false;
  *out = grown(r);
  return true;
}

void collect(Instance* owner, const Matrix& m, bool allowed) {
  Container* c = owner->container;
  bool remember = false;
  // A dirty container first adds its bounds from the last draw, the area it leaves; after its
  // bounds are rebuilt, it adds the new ones, the area it now covers.
  if (allowed && (c->flags & kContainerDirty)) {
    add_dirty_rect(c->drawn_bounds);
    remember = true;
    // Its descendants then only have their flags cleared.
    allowed = false;  // one rectangle covers the subtree
  }
  c->flags &= ~kContainerDirty;
  // The bounds are rebuilt from scratch on every pass.
  c->bounds = kEmptyRect;
  // A hidden container keeps empty bounds and its children are not visited, so their dirty flags
  // stay set; a dirty hidden container adds only its old area.
  if (c->flags & kContainerHidden) return;
  Rect r;
  if (own_bounds(owner, m, &r)) unite(&c->bounds, r);
  for (Instance* child = c->first_child; child; child = child->next) {
    const Matrix cm = compose(m, child->matrix);
    if (child->container) {
      // A child with a container is collected in full and its bounds folded in; a plain instance
      // adds only what it shows.
      collect(child, cm, allowed);
      unite(&c->bounds, child->container->bounds);
    } else if (own_bounds(child, cm, &r)) {
      unite(&c->bounds, r);
    }
  }
  if (remember) add_dirty_rect(c->bounds);
}

bool touches(const Rect& a, const Rect& b) {
  // Shared edges count as touching; an empty rectangle touches nothing.
  return !rect_is_empty(a) && !rect_is_empty(b) && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

void set_canvas_clip(raster::Canvas* canvas, const Rect& clip) {
  if (!canvas) return;
  // The canvas takes both x edges before the y edges, in pixels.
  raster::canvas_set_clip(canvas, to_pixels(clip.x0), to_pixels(clip.x1), to_pixels(clip.y0), to_pixels(clip.y1));
}

// The instance's own rectangle for the intersection test.
bool draw_rect_of(const Instance* i, const Matrix& m, Rect* out) {
  // Unlike own_bounds, a component with paths gives a rectangle even when their bounds are empty.
  if (i->kind == kClassComponent) {
    const PathList* paths = i->container ? i->container->paths : nullptr;
    if (!paths) return false;
    transform_rect(paths->bounds, m, out);
    return true;
  }
  // A text field is as large as it is now, whatever size its class gave it
  // (edit boxes and labels are resized, autosize fields follow their text).
  if (i->kind == kClassText && i->container && refresh_text_clip(i->container)) {
    const Rect& r = i->container->clip;
    *out = {add32(r.x0, m.tx), add32(r.y0, m.ty), add32(r.x1, m.tx), add32(r.y1, m.ty)};
    return true;
  }
  const Rect* b = definition_bounds(i);
  if (!b) return false;
  transform_rect(*b, m, out);
  return true;
}

void draw_instance(const RenderPart& part, raster::Canvas* canvas, Instance* i, const Matrix& m) {
  switch (i->kind) {
    case kClassText:
      // Text fields are drawn through the callback from set_draw_text_field; without one, they are
      // not drawn.
      if (part.draw_text_field && i->container && i->container->text_field)
        part.draw_text_field(i->container->text_field, m);
      break;
    case kClassShape:
      draw_shape(canvas, i, m);
      break;
    case kClassComponent:
      if (i->container && i->container->paths) draw_container_paths(canvas, i->container, m);
      break;
    default:
      break;
  }
}

void draw_walk(RenderPart& part, raster::Canvas* canvas, Container* c, const Matrix& m) {
  RenderContext* ctx = part.frame;
  for (Instance* child = c->first_child; child; child = child->next) {
    Container* cc = child->container;
    // A hidden container's instance and its whole subtree are skipped.
    if (cc && (cc->flags & kContainerHidden)) continue;
    const Matrix cm = compose(m, child->matrix);
    bool pushed = false;
    // A clipping child pushes the current clip, narrows it by its own clip under its matrix, and
    // takes that clipped rectangle as its bounds.
    if (cc && cc->clip_enabled) {
      if (child->kind == kClassText) refresh_text_clip(cc);
      Rect r;
      transform_rect(cc->clip, cm, &r);
      cc->bounds = r;
      array_append(&ctx->clip_stack, &ctx->clip, sizeof(Rect));
      rect_intersect(ctx->clip, r, &ctx->clip);
      set_canvas_clip(canvas, ctx->clip);
      pushed = true;
    }
    Rect r;
    // An instance is drawn only where its rectangle meets the frame's dirty union; its children
    // are drawn after it, so they paint on top.
    if (draw_rect_of(child, cm, &r) && touches(r, part.dirty_union)) draw_instance(part, canvas, child, cm);
    if (cc) draw_walk(part, canvas, cc, cm);
    if (pushed) {
      array_pop_into(&ctx->clip_stack, &ctx->clip, sizeof(Rect));
      // The canvas clip is reset before the parent's clip is applied again.
      if (canvas) raster::canvas_reset_clip(canvas);
      set_canvas_clip(canvas, ctx->clip);
    }
  }
  // These bounds are what collect adds as the old area the next time this container is dirty.
  c->drawn_bounds = c->bounds;
}

void free_frame(RenderContext* f) {
  array_free(&f->fills);
  array_free(&f->lines);
  array_free(&f->clip_stack);
  array_free(&f->commands);
  delete f;
}

}  // namespace

RenderContext* context() {
  RenderPart* part = render_part();
  return part ? part->frame : nullptr;
}

}  // namespace render

raster::GlyphCache* render_glyphs(RenderPart* part) {
  // The glyph cache is made once, from the context's font service or else from a FreeType service
  // the part owns.
  if (!part->glyphs) {
    raster::FontService* fonts = current_context() ? current_context()->config.fonts : nullptr;
    if (!fonts) {
      if (!part->freetype) part->freetype.reset(new (std::nothrow) raster::FreeTypeFontService());
      fonts = part->freetype.get();
    }
    part->glyphs.reset(new (std::nothrow) raster::GlyphCache(fonts));
  }
  return part->glyphs.get();
}

RenderPart* render_part() {
  // The deleter frees the frame, the back buffer and both arrays together with the part.
  return installed_part(&Context::render, [](RenderPart* p) {
    if (p->frame) render::free_frame(p->frame);
    if (p->back) render::free_back_buffer(p->back);
    array_free(&p->dirty);
    array_free(&p->font_aliases);
    delete p;
  });
}

void create_dirty_list() {
  RenderPart* part = render_part();
  if (!part) return;
  array_free(&part->dirty);
  array_init(&part->dirty, sizeof(Rect));
  part->dirty_union = kEmptyRect;
}

void free_dirty_list() {
  if (RenderPart* part = render_part()) array_free(&part->dirty);
}

void add_dirty_rect(const Rect& r) {
  // Empty rectangles are dropped; every other one is kept in the list and folded into the dirty
  // union.
  if (rect_is_empty(r)) return;
  RenderPart* part = render_part();
  if (!part) return;
  // A list that has not been set up yet is set up here.
  if (part->dirty.element_size == 0) array_init(&part->dirty, sizeof(Rect));
  array_append(&part->dirty, &r, sizeof r);
  render::unite(&part->dirty_union, r);
}

void set_draw_text_field(DrawTextFieldFn draw) {
  if (RenderPart* part = render_part()) part->draw_text_field = draw;
}

int32_t render_init() {
  init_font_aliases();
  RenderPart* part = render_part();
  if (!part) return -1;  // no context to keep the render state in
  // A second call keeps the existing frame state and only resets its clip.
  if (!part->frame) {
    auto* f = new (std::nothrow) render::RenderContext{};
    if (!f) return -1;
    array_init(&f->fills, sizeof(raster::FillStyleDef));
    array_init(&f->lines, sizeof(raster::LineStyleDef));
    array_init(&f->clip_stack, sizeof(Rect));
    array_init(&f->commands, sizeof(render::PathCommand));
    part->frame = f;
  }
  part->frame->clip = render::kEmptyClip;
  // The current hooks are copied, and four of them are replaced before they are installed again.
  StageHooks hooks = stage_hooks();
  hooks.reset_bitmap_registry = reset_bitmap_registry;
  hooks.free_bitmap_registry = free_bitmap_registry;
  hooks.create_dirty_list = create_dirty_list;
  hooks.free_dirty_list = free_dirty_list;
  set_stage_hooks(&hooks);
  return 0;
}

void render_exit() {
  free_font_aliases();
  RenderPart* part = render_part();
  // Only the frame state is freed; the back buffer stays until destroy_back_buffer or the
  // context's end.
  if (!part || !part->frame) return;
  render::free_frame(part->frame);
  part->frame = nullptr;
}

void stage_render_frame() {
  Stage* stage = current_stage();
  RenderPart* part = render_part();
  if (!part || !part->frame || !stage || !stage->root) return;
  raster::Canvas* canvas = back_buffer_canvas();
  render::RenderContext* ctx = part->frame;
  ctx->clip = render::kEmptyClip;
  array_clear(&ctx->clip_stack);

  // Collecting refills the dirty list and the union from the containers marked dirty.
  part->dirty_union = kEmptyRect;
  Instance* root = &stage->root_instance;
  render::collect(root, root->matrix, true);
  const int32_t n = array_count(&part->dirty);
  for (int32_t i = 0; i < n; ++i) {
    const Rect* r = static_cast<const Rect*>(array_at(&part->dirty, i, sizeof(Rect)));
    // The clip becomes the union of every dirty rectangle.
    if (rect_is_empty(ctx->clip))
      ctx->clip = *r;
    else
      rect_union(ctx->clip, *r, &ctx->clip);
  }
  // A frame with nothing to repaint leaves the canvas alone.
  if (n > 0) {
    if (canvas) raster::canvas_reset_clip(canvas);
    render::set_canvas_clip(canvas, ctx->clip);
    render::draw_walk(*part, canvas, stage->root, kIdentityMatrix);
  }
  // The list is emptied whether or not anything was drawn; the union stays for the blit.
  array_clear(&part->dirty);

  const Rect u = part->dirty_union;
  if (!rect_is_empty(u)) {
    // From the window's corner at the most: a rectangle reaching far above
    // or left of it (a menu host's clip) kept its cut width and started
    // outside, so nothing of the frame was shown.
    const int32_t x0 = std::max(u.x0, 0), y0 = std::max(u.y0, 0);
    // Sizes are in pixels: {-400, 0, 2000, 600} blits from 0, 0 at 100 by 30 pixels.
    int64_t w = (int64_t{u.x1} - x0) / 20, h = (int64_t{u.y1} - y0) / 20;
    // A far edge left of or above the window's corner gives 10000, and any size is capped at
    // 10000.
    if (w < 0) w = 10000;
    if (h < 0) h = 10000;
    blit_back_buffer_rect(to_pixels(x0), to_pixels(y0), static_cast<int32_t>(w > 10000 ? 10000 : w),
                          static_cast<int32_t>(h > 10000 ? 10000 : h));
  }
}

}  // namespace kv::ui
