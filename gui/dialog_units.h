// Dialog-unit rectangles of the 9-pt "宋体" font in pixels: 1.5 pixels a unit on a 96-dpi screen.
#pragma once

#include <QRect>

namespace pellrun::gui {

constexpr int DialogUnitsToPixels(int units) {
    return units * 3 / 2;
}

constexpr QRect DialogUnitRect(int x, int y, int width, int height) {
    return QRect(DialogUnitsToPixels(x), DialogUnitsToPixels(y), DialogUnitsToPixels(width),
                 DialogUnitsToPixels(height));
}

}  // namespace pellrun::gui
