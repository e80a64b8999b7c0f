#include "views/CreditsDialog.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "views/CreditsCtrl.h"
#include "views/ViewTexts.h"

#include <QKeyEvent>

#include <algorithm>

CCreditsDialog::CCreditsDialog(const QString& strAppName, QWidget* pParent) : QDialog(pParent)
{
    setObjectName(ControlName(IDD_CREDITS_DIALOG));
    setWindowTitle(UiText(ViewText::ABOUT_CAPTION));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    m_pCredits = new CCreditsCtrl(strAppName, VersionText(), this);
    // Wide enough for the longest credit line where it is widest, at the
    // bottom edge.
    const int nWidth = std::max(CREDITS_WIDTH, m_pCredits->GetWidestLine() + 2 * CREDITS_MARGIN);
    setFixedSize(nWidth, CREDITS_HEIGHT);
    m_pCredits->setGeometry(0, 0, nWidth, CREDITS_HEIGHT);
    m_pCredits->Attach();
}

QString CCreditsDialog::VersionText()
{
    return UiText(ViewText::ABOUT_VERSION).arg(QStringLiteral(QUORIX_VERSION));
}

void CCreditsDialog::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}
