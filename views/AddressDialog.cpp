#include "views/AddressDialog.h"

#include "admin/ControlId.h"
#include "admin/DialogButtons.h"

#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr int MAX_ENTRY_LENGTH = 15;

bool IsPatternCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('*');
}

// Keys that carry a character reach the field only for digits, "." and "*";
// every other character, control characters (and so the clipboard
// shortcuts) included, is dropped. Keys that edit or move without a
// character (Backspace, Delete, arrows) and the dialog's own keys (Tab,
// Enter, Escape) pass.
bool IsScreenedOut(const QKeyEvent* pEvent)
{
    switch (pEvent->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;
    default:
        break;
    }
    const QString strText = pEvent->text();
    if (pEvent->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return true;
    return !strText.isEmpty() && !(strText.size() == 1 && IsPatternCharacter(strText.at(0)));
}

} // namespace

CAddressDialog::CAddressDialog(QWidget* pParent, const QString& strEntry, const QString& strCaption)
    : QDialog(pParent), m_pEntryEdit(WithControlId(new QLineEdit(this), IDC_ADDRESS_EDIT))
{
    setObjectName(ControlName(IDD_ADDRESS));
    setWindowTitle(strCaption.isEmpty() ? tr("Add IP address") : strCaption);

    m_pEntryEdit->setMaxLength(MAX_ENTRY_LENGTH);
    // Text that arrives without a key (pasted from a menu, dropped) follows
    // the same rule as typed text.
    m_pEntryEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.*]*")), m_pEntryEdit));
    m_pEntryEdit->setText(strEntry);
    m_pEntryEdit->installEventFilter(this);
    m_pEntryEdit->setMinimumWidth(m_pEntryEdit->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 24);

    auto* pLabel = new QLabel(tr("Enter an IP address:"), this);
    pLabel->setBuddy(m_pEntryEdit);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pEntryEdit);
    pLayout->addSpacing(6);
    pLayout->addWidget(CreateOkCancelButtons(this, tr("&OK"), tr("&Cancel")));
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAddressDialog::GetEntry() const
{
    return m_pEntryEdit->text();
}

bool CAddressDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pEntryEdit && pEvent->type() == QEvent::KeyPress)
        return IsScreenedOut(static_cast<QKeyEvent*>(pEvent));
    return QDialog::eventFilter(pWatched, pEvent);
}
