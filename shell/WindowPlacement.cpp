#include "shell/WindowPlacement.h"

#include "shell/Settings.h"

#include <QWidget>

#include <algorithm>

namespace
{
// QRect's right() and bottom() are the last pixel inside; the saved edges
// lie just outside, as the window system numbers them.
int OuterRight(const QRect& rc)
{
    return rc.x() + rc.width();
}

int OuterBottom(const QRect& rc)
{
    return rc.y() + rc.height();
}
} // namespace

std::optional<SWindowPlacement> ReadWindowPlacement(const CSettingsStore& store)
{
    int32_t values[5] = {};
    const char* const names[5] = {SETTINGS_FRAME_STATUS, SETTINGS_FRAME_TOP, SETTINGS_FRAME_LEFT, SETTINGS_FRAME_BOTTOM,
                                  SETTINGS_FRAME_RIGHT};
    for (int n = 0; n < 5; ++n)
    {
        values[n] = store.GetProfileInt(SETTINGS_SECTION, names[n], -1);
        if (values[n] == -1)
            return std::nullopt;
    }
    SWindowPlacement placement;
    placement.m_nShowState = values[0];
    placement.m_rcNormal = QRect(QPoint(values[2], values[1]), QPoint(values[4] - 1, values[3] - 1));
    return placement;
}

void WriteWindowPlacement(CSettingsStore& store, const SWindowPlacement& placement)
{
    CAppSettings settings;
    settings.m_nFrameStatus = placement.m_nShowState;
    settings.m_nFrameTop = placement.m_rcNormal.y();
    settings.m_nFrameLeft = placement.m_rcNormal.x();
    settings.m_nFrameBottom = OuterBottom(placement.m_rcNormal);
    settings.m_nFrameRight = OuterRight(placement.m_rcNormal);
    store.SavePlacement(settings);
}

SWindowPlacement GetWindowPlacement(const QWidget& window, const QRect& rcWorkArea)
{
    SWindowPlacement placement;
    if (window.isMinimized())
        placement.m_nShowState = SHOW_STATE_MINIMISED;
    else if (window.isMaximized())
        placement.m_nShowState = SHOW_STATE_MAXIMISED;
    const QRect rcNormal = placement.m_nShowState == SHOW_STATE_NORMAL ? window.geometry() : window.normalGeometry();
    placement.m_rcNormal = rcNormal.translated(-rcWorkArea.topLeft());
    return placement;
}

QRect PlaceOnScreen(const QRect& rcSaved, const QRect& rcWorkArea, const QSize& sizeScreen, const QSize& sizeIcon)
{
    QRect rc = rcSaved.translated(rcWorkArea.topLeft());
    rc.moveLeft(std::min(rc.left(), sizeScreen.width() - sizeIcon.width()));
    rc.moveTop(std::min(rc.top(), sizeScreen.height() - sizeIcon.height()));
    return rc;
}
