// Docuvio's tool-bar pictures, drawn at build time with the suite's drawing
// kit (tools/generators/tool_pictures) into its Qt resources.
#pragma once
#include <QIcon>

namespace docuvio {

// Picture ids (the ids make_tool_pictures draws for "docuvio").
enum Picture : int {
  kPictureOpen = 110,
  kPictureSave = 111,
  kPicturePrint = 112,
  kPictureExit = 113,
  kPictureCut = 114,
  kPictureCopy = 115,
  kPicturePaste = 116,
  kPictureFind = 117,
  kPictureUndo = 118,
  kPictureRedo = 119,
  kPicturePreview = 120,
};
// A picture's disabled form (the same shapes in greys) is drawn for the tools
// that can be disabled, at its id plus this.
constexpr int kDisabledPicture = 20;

// The tool's icon; with `has_disabled` its drawn disabled form too.
QIcon tool_icon(Picture picture, bool has_disabled = false);

}  // namespace docuvio
