#include "admin/ResizableDialog.h"

#include "admin/AdminTexts.h"
#include "admin/ControlId.h"
#include "admin/UiText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QSizeGrip>

#include <algorithm>

CResizableDialog::CResizableDialog(int nTemplateId, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(ControlName(nTemplateId));
}

void CResizableDialog::InitResizing(bool bSizeGrip, bool bUseMinimumSize)
{
    m_LayoutList.clear();
    m_sizeInitial = size();

    if (bSizeGrip && FindControl(this, IDC_SIZE_GRIP) == nullptr) {
        m_pSizeGrip = WithControlId(new QSizeGrip(this), IDC_SIZE_GRIP);
        m_pSizeGrip->setAccessibleName(UiText(AdminText::SIZE_GRIP));
        const QSize sizeGrip = m_pSizeGrip->sizeHint();
        m_pSizeGrip->setGeometry(width() - sizeGrip.width(), height() - sizeGrip.height(), sizeGrip.width(),
                                 sizeGrip.height());
        m_pSizeGrip->show();
        AddToLayout(m_pSizeGrip, ANCHOR_MOVE_H | ANCHOR_MOVE_V | ANCHOR_REPAINT);
    }

    if (bUseMinimumSize)
        setMinimumSize(m_sizeInitial);

    for (const SAnchor& anchor : GetAnchorTable()) {
        if (QWidget* pControl = FindControl(this, anchor.m_nControlId))
            AddToLayout(pControl, anchor.m_nFlags);
    }
    m_bResizingReady = true;
}

void CResizableDialog::AddToLayout(QWidget* pControl, uint32_t nFlags)
{
    m_LayoutList.push_back({pControl, nFlags, pControl->geometry()});
}

void CResizableDialog::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    if (!m_bResizingReady || isMinimized())
        return;
    UpdateGripVisibility();
    RepositionControls(pEvent->size());
    update();
}

void CResizableDialog::changeEvent(QEvent* pEvent)
{
    QDialog::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange)
        UpdateGripVisibility();
}

void CResizableDialog::keyPressEvent(QKeyEvent* pEvent)
{
    if (isWindow())
        QDialog::keyPressEvent(pEvent);
    else
        QWidget::keyPressEvent(pEvent); // NOLINT(bugprone-parent-virtual-call): a page must not close on Escape
}

void CResizableDialog::UpdateGripVisibility()
{
    if (m_pSizeGrip != nullptr)
        m_pSizeGrip->setVisible(!isMaximized());
}

void CResizableDialog::RepositionControls(const QSize& sizeClient)
{
    const int dx = sizeClient.width() - m_sizeInitial.width();
    const int dy = sizeClient.height() - m_sizeInitial.height();
    constexpr uint32_t nAnyMove = ANCHOR_STRETCH_H | ANCHOR_STRETCH_V | ANCHOR_MOVE_H | ANCHOR_MOVE_V;
    for (const SLayoutEntry& entry : m_LayoutList) {
        if (entry.m_pControl.isNull())
            continue;
        // Edges are set from the recorded rectangle; QRect's right() is
        // inclusive, so work on left/top and width/height.
        QRect rc = entry.m_pControl->geometry();
        const QRect& rcInitial = entry.m_rcInitial;
        int nLeft = rc.left(), nRight = rc.left() + rc.width();
        int nTop = rc.top(), nBottom = rc.top() + rc.height();
        if (entry.m_nFlags & (ANCHOR_STRETCH_H | ANCHOR_MOVE_H))
            nRight = rcInitial.left() + rcInitial.width() + dx;
        if (entry.m_nFlags & ANCHOR_MOVE_H)
            nLeft = rcInitial.left() + dx;
        if (entry.m_nFlags & (ANCHOR_STRETCH_V | ANCHOR_MOVE_V))
            nBottom = rcInitial.top() + rcInitial.height() + dy;
        if (entry.m_nFlags & ANCHOR_MOVE_V)
            nTop = rcInitial.top() + dy;
        if (entry.m_nFlags & ANCHOR_REPAINT)
            entry.m_pControl->update();
        if (entry.m_nFlags & nAnyMove)
            entry.m_pControl->setGeometry(nLeft, nTop, std::max(0, nRight - nLeft), std::max(0, nBottom - nTop));
    }
}
