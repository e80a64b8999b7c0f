#pragma once
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <span>
#include <vector>

class QSizeGrip;

// Anchor flags: what happens to a control when the dialog's client area
// grows by dx, dy. An edge that no flag moves stays where it is; a moved
// control keeps its width (height) whether or not it is also stretched.
// A control's anchoring is a set of them, held as their bits in a uint32_t.
enum EAnchorFlag : uint32_t
{
    ANCHOR_STRETCH_H = 0x01, // right edge moves by dx
    ANCHOR_STRETCH_V = 0x02, // bottom edge moves by dy
    ANCHOR_MOVE_H = 0x04,    // left and right edges move by dx
    ANCHOR_MOVE_V = 0x08,    // top and bottom edges move by dy
    ANCHOR_REPAINT = 0x10,   // repainted after every resize
};

struct SAnchor
{
    int m_nControlId;
    uint32_t m_nFlags;
};

// The control number of the size grip.
inline constexpr int IDC_SIZE_GRIP = 59393;

// A dialog whose controls (direct children named by ControlName) follow its
// size by the derived dialog's anchor table. Controls are placed by absolute
// geometry, as a dialog template places them; InitResizing records where
// they are and every later size is computed from those records, so repeated
// resizing never accumulates rounding.
class CResizableDialog : public QDialog
{
    Q_OBJECT
public:
    // The dialog carries its template's number as its object name.
    explicit CResizableDialog(int nTemplateId, QWidget* pParent = nullptr);

    bool HasSizeGrip() const { return m_pSizeGrip != nullptr; }

protected:
    // The derived dialog's table; ids without a control are skipped.
    virtual std::span<const SAnchor> GetAnchorTable() const { return {}; }

    // Called once the derived dialog has placed its controls and taken its
    // initial size. bUseMinimumSize: the dialog cannot become smaller than
    // it is now.
    void InitResizing(bool bSizeGrip, bool bUseMinimumSize);

    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    // Embedded as a page of another window, the dialog is no dialog of its
    // own: Escape does not hide it and Enter goes to the window around it.
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    struct SLayoutEntry
    {
        QPointer<QWidget> m_pControl;
        uint32_t m_nFlags;
        QRect m_rcInitial;
    };

    void AddToLayout(QWidget* pControl, uint32_t nFlags);
    void RepositionControls(const QSize& sizeClient);
    void UpdateGripVisibility();

    std::vector<SLayoutEntry> m_LayoutList;
    QSize m_sizeInitial;
    bool m_bResizingReady = false;
    QSizeGrip* m_pSizeGrip = nullptr;
};
