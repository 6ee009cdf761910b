// Helpers the stage's own files share (not for controls).
#pragma once
#include "libplenzo/core/stage/stage.h"

namespace kv::ui {

// The bounds a shape or text class definition starts with; null for others.
const Rect* class_bounds(const ClassRecord* record);

inline bool is_deleted(const Container* c) { return (c->flags & kContainerDeleted) != 0; }
inline bool is_hidden(const Container* c) { return (c->flags & kContainerHidden) != 0; }

// The global matrix of a container (the owners' matrices from the root down).
Matrix global_matrix(const Container* c);

}  // namespace kv::ui
