// Pictures of the document decoded for drawing. A picture is decoded no
// larger than its own pixels nor than the device pixels it covers, so what a
// picture takes follows the size it is shown at, not the size it is stored
// at (a 5000 x 5000 PNG shown three inches wide on a page picture is 288
// pixels, not 100 MB). Fewer pixels are taken as a drawing without smoothing
// takes them: each the nearest of the picture's own.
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
// fits.
QImage decode_picture(rtf::Picture::Kind kind, const QByteArray& data, QSize own, QSize at_most);

// A DIB (information header, palette, rows) as an image; null when it is not one.
QImage dib_to_image(const QByteArray& dib);

}  // namespace docuvio
