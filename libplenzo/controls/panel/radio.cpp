// "radio": radio images at given positions, one selected; in check-box mode
// each entry toggles its own bit.
#include <cstdint>

#include "libplenzo/controls/messages.h"
#include "libplenzo/controls/panel/panel.h"
#include "libplenzo/core/handlers/handlers.h"
#include "libplenzo/core/paths/paths.h"

namespace kv::ui {

namespace {

// Entries from 32 on have no bit, so check-box mode cannot toggle them.
uint32_t mask_bit(int32_t index) { return index < kRadioMaskBits ? uint32_t{1} << index : 0; }

void redraw(Instance* radio) {
  draw_radio(radio);
  mark_container_dirty(radio->container);
}

// When full, the entry is dropped without a redraw. Each append sets the layout axis for every
// entry, so the last message decides between a row and a column.
void append_entry(Instance* radio, RadioData* d, int32_t position, int32_t id, int32_t vertical) {
  if (d->count >= kRadioEntries) return;  // the record holds 128
  d->entries[d->count++] = {position, id};
  d->vertical = vertical;
  redraw(radio);
}

}  // namespace

RadioData* radio_data(Instance* radio) {
  return radio && radio->container ? static_cast<RadioData*>(radio->container->control_data) : nullptr;
}

int32_t radio_create(int32_t, Instance* radio, intptr_t, intptr_t) {
  if (!radio || !radio->container) return 0;
  auto* d = static_cast<RadioData*>(pool_calloc(stage_pool(), sizeof(RadioData)));
  if (!d) return 0;
  // Zeroed data means radio mode with entry 0 selected, or an empty mask once check-box mode is
  // on.
  d->width = 350;
  d->height = 400;
  radio->container->control_data = d;
  // Presses and destroy share radio_event, which tells them apart by the event.
  set_event_handler(radio, kEventTargetPress, &radio_event);
  set_event_handler(radio, kEventDestroy, &radio_event);
  set_message_proc(radio, &radio_proc);
  redraw(radio);
  return 0;
}

intptr_t radio_proc(int32_t message, Instance*, Instance* radio, intptr_t p, intptr_t n) {
  RadioData* d = radio_data(radio);
  if (!d) return 0;
  switch (message) {
    case RADIO_ADD_AT_Y:
    case RADIO_ADD_AT_X:
      append_entry(radio, d, static_cast<int32_t>(p), static_cast<int32_t>(n), message == RADIO_ADD_AT_Y);
      break;
    case RADIO_GET_ID:
      // In check-box mode the selection is a mask, seldom an entry index.
      return d->selection >= 0 && d->selection < d->count ? d->entries[d->selection].id : -1;
    case RADIO_SELECT_ID:
      // Takes the first entry with the id and redraws, without notification; an unknown id changes
      // nothing. The index is stored even in check-box mode, replacing the mask.
      for (int32_t i = 0; i < d->count; ++i)
        if (d->entries[i].id == p) {
          d->selection = i;
          redraw(radio);
          break;
        }
      break;
    case MSG_SET_SIZE:
      d->width = static_cast<int32_t>(p);
      d->height = static_cast<int32_t>(n);
      redraw(radio);
      break;
    default:
      break;
  }
  return 0;
}

int32_t radio_event(int32_t event, Instance* radio, intptr_t x, intptr_t y) {
  RadioData* d = radio_data(radio);
  if (!d) return 0;
  if (event == kEventDestroy) {
    pool_free(stage_pool(), d);
    radio->container->control_data = nullptr;
    return 0;
  }
  if (event != kEventTargetPress) return 0;
  // The hit test runs along the layout axis: an entry spans position to position + 13, ends
  // included, and the first match wins. With entries at 0 and 150, x 10 picks entry 0 and x 100
  // picks none.
  const intptr_t along = d->vertical ? y : x;
  int32_t index = -1;
  for (int32_t i = 0; i < d->count; ++i)
    if (d->entries[i].position <= along && along <= d->entries[i].position + kRadioHitSize) {
      index = i;
      break;
    }
  if (index < 0) return 0;
  const int32_t old = d->selection;
  // Check-box mode flips the entry's bit; radio mode takes the index.
  if (d->multi) {
    const uint32_t bit = mask_bit(index);
    if (bit == 0) return 0;  // no bit for entries from 32 on
    d->selection = static_cast<int32_t>(static_cast<uint32_t>(d->selection) ^ bit);
  } else {
    d->selection = index;
  }
  // Redraws on every hit, but notifies NT_SELECTED with the new and old values only on a change,
  // so pressing the selected radio entry is silent.
  redraw(radio);
  if (d->selection != old) {
    // Masks travel as unsigned 32-bit values.
    const intptr_t now = d->multi ? intptr_t{static_cast<uint32_t>(d->selection)} : d->selection;
    const intptr_t before = d->multi ? intptr_t{static_cast<uint32_t>(old)} : old;
    notify_listeners(radio, NT_SELECTED, now, before);
  }
  return 0;
}

void draw_radio(Instance* radio) {
  RadioData* d = radio_data(radio);
  if (!d) return;
  clear_drawing(radio);
  set_container_clip_size(radio, d->width, d->height);
  // Every entry's image is created again with the entry id: a checked or unchecked image by bit,
  // or the radio strip shown from row 46 for the selected index.
  for (int32_t i = 0; i < d->count; ++i) {
    const RadioEntry& e = d->entries[i];
    const int32_t x = d->vertical ? 0 : e.position, y = d->vertical ? e.position : 0;
    if (d->multi) {
      const bool on = (static_cast<uint32_t>(d->selection) & mask_bit(i)) != 0;
      create_instance(on ? kRadioChecked : kRadioUnchecked, radio, x, y, kCreateVisible, e.id);
    } else if (Instance* image = create_instance(kRadioClass, radio, x, y, kCreateVisible, e.id)) {
      set_content_offset(image, 0, i == d->selection ? kRadioSelectedRow : 0);
    }
  }
}

void radio_set_multi(Instance* radio) {
  RadioData* d = radio_data(radio);
  if (!d) return;
  // The selection value is left as it is and is from now on read as a mask.
  d->multi = 1;
  redraw(radio);
}

int32_t radio_get_selection(Instance* radio) {
  RadioData* d = radio_data(radio);
  return d ? d->selection : 0;
}

}  // namespace kv::ui
