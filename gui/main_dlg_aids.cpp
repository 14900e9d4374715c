// What the main window adds for its operators beyond its fixed layout: the per-channel dialog's
// shortcut, a read-only path box, and a window that still fits small or scaled screens.
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolBar>
#include <algorithm>

#include "gui/controls/list_ctrl_cl.h"
#include "gui/main_dlg.h"

namespace pellrun::gui {

namespace {

// Room for the window frame around the client area (title bar and borders) on common desktops.
constexpr QSize kFrameAllowance(16, 48);
constexpr int kMinimumListHeight = 120;

}  // namespace

void CMainDlg::SetUpOperatorAids() {
    pathBox_->setReadOnly(true);
    AddTraceMenuItem();
    // The offscreen platform has no real screen to fit (its pretend screen is 800 × 600).
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            FitToScreen(screen->availableGeometry().size());
        }
    }
}

// At 125 % or 150 % scaling a 1366 × 768 screen offers less than 800 × 600 (plus the frame):
// the window then takes what there is, the list gives up the missing height and width, and the
// bottom row and the right-hand controls move up and left with it.
void CMainDlg::FitToScreen(const QSize& available) {
    const QSize room = available - kFrameAllowance;
    const int dx = std::max(0, kWindowSize.width() - room.width());
    const int dy =
        std::clamp(kWindowSize.height() - room.height(), 0, list_->height() - kMinimumListHeight);
    if (dx == 0 && dy == 0) return;
    const QSize fitted(kWindowSize.width() - dx, kWindowSize.height() - dy);
    setMinimumSize(fitted);
    resize(fitted);
    LayOutClient();  // a hidden window hears of its new size only when shown
}

}  // namespace pellrun::gui
