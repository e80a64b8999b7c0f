#pragma once
#include <QRect>
#include <QSize>

#include <optional>

class CSettingsStore;
class QWidget;

// Show states as the saved placement numbers them.
enum EShowState : int
{
    SHOW_STATE_NORMAL = 1,
    SHOW_STATE_MINIMISED = 2,
    SHOW_STATE_MAXIMISED = 3,
};

// A window's show state and its normal (restored) rectangle. The rectangle
// is the window's area on the screen without the frame the window manager
// adds, relative to the work area; right and bottom lie just outside it.
struct SWindowPlacement
{
    int m_nShowState = SHOW_STATE_NORMAL;
    QRect m_rcNormal;
};

// Reads FrameStatus, FrameTop, FrameLeft, FrameBottom, FrameRight in this
// order and gives up at the first one that is missing (-1).
std::optional<SWindowPlacement> ReadWindowPlacement(const CSettingsStore& store);
// Writes the five values in the same order.
void WriteWindowPlacement(CSettingsStore& store, const SWindowPlacement& placement);

// The placement of a window as it is now, relative to the work area.
SWindowPlacement GetWindowPlacement(const QWidget& window, const QRect& rcWorkArea);

// Where a saved rectangle goes back on the screen: moved by the work area's
// origin, then moved (keeping its size) so that its left edge is at most the
// screen width minus an icon width and its top edge at most the screen
// height minus an icon height, so at least an icon-sized corner is on the
// screen.
QRect PlaceOnScreen(const QRect& rcSaved, const QRect& rcWorkArea, const QSize& sizeScreen, const QSize& sizeIcon);
