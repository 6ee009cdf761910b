// Pictures of the document decoded for drawing. A picture is decoded no
// larger than its own pixels nor than the device pixels it covers, so what a
// picture takes follows the size it is shown at, not the size it is stored
// at (a 5000 x 5000 PNG shown three inches wide on a page picture is 288
// pixels, not 100 MB). Fewer pixels are taken as a drawing without smoothing
// takes them: each the nearest of the picture's own. Every kind is read a
// row at a time at every size, its own too, so a picture shows the same at
// any size: PNG through libpng (interlaced ones pass by pass, never whole),
// JPEG through libjpeg, which gives a half, a quarter or an eighth of the
// picture by itself (averaged blocks where the nearest pixels of the whole
// would be taken), DIB from its rows in place.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include "docuvio/rtf/rtf_document.h"

namespace docuvio {

// The picture (its own size `own`, from its header) decoded at `at_most`
// pixels or fewer: at its own size when that is no larger, else at at_most,
// else, when the memory has no room for that, at the largest half, quarter,
// ... of it there is room for. Null when the data is no picture or no size
// fits; then *out_of_memory (when given) tells whether the memory was the
// cause, not the data.
QImage decode_picture(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at_most,
                      bool* out_of_memory = nullptr);

// A DIB (information header, palette, rows) as an image; null when it is not one.
QImage dib_to_image(const QByteArray& dib);

}  // namespace docuvio
