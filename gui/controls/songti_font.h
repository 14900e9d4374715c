// The "宋体" face of the window and its lists, with an installed CJK face where it is missing.
#pragma once

#include <QFont>

namespace pellrun::gui {

// The face families in order of preference: 宋体 first, then CJK faces common on Linux.
QFont SongtiFont();

// A font as a Windows font height and average character width give it: a positive height is the
// cell height in pixels, a negative one the character height; width 0 lets the face choose.
QFont SongtiFont(int height, int width);

}  // namespace pellrun::gui
