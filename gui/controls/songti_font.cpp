/*
 * Builds fonts from a list of preferred CJK families, optionally with a pixel height and an
 * average width.
 */
#include "gui/controls/songti_font.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace pellrun::gui {

QFont SongtiFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback")});
    return font;
}

QFont SongtiFont(int height, int width) {
    QFont font = SongtiFont();
    // Qt needs a pixel size above zero, so height 0 becomes 1.
    font.setPixelSize(std::max(1, std::abs(height)));
    // Width 8 at height 16 gives 100, the normal stretch; width 10 gives 125.
    if (width != 0 && height != 0) {
        // CJK faces are about half as wide on average as they are high.
        font.setStretch(std::clamp(std::abs(width) * 200 / std::abs(height), 1, 4000));
    }
    return font;
}

}  // namespace pellrun::gui
