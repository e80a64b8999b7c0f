#include "shell/WindowPlacement.h"

#include "settings/SettingsStore.h"

#include <QWidget>

#include <algorithm>

namespace {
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
    const CAppSettings s = store.Load();
    // -1 is none saved; a placement is restored only when all five are.
    for (int32_t nValue : {s.m_nFrameStatus, s.m_nFrameTop, s.m_nFrameLeft, s.m_nFrameBottom, s.m_nFrameRight}) {
        if (nValue == -1)
            return std::nullopt;
    }
    SWindowPlacement placement;
    placement.m_nShowState = s.m_nFrameStatus;
    placement.m_rcNormal =
        QRect(QPoint(s.m_nFrameLeft, s.m_nFrameTop), QPoint(s.m_nFrameRight - 1, s.m_nFrameBottom - 1));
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
