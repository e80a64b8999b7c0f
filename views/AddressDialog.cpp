#include "views/AddressDialog.h"

#include "admin/AdminTexts.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/UiText.h"
#include "views/ViewTexts.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int MAX_IPV4_LENGTH = 15;
constexpr int MAX_IPV6_LENGTH = 40;

bool IsIpv4Character(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('*');
}

bool IsIpv6Character(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char(':');
}

// A text with a colon is an IPv6 pattern: hex digits and colons, perhaps
// ended by one "*", up to 40 characters. Any other text is an IPv4 one:
// digits, "." and "*" anywhere, up to 15 characters.
bool IsPatternText(const QString& strText)
{
    if (!strText.contains(QLatin1Char(':')))
        return strText.size() <= MAX_IPV4_LENGTH && std::all_of(strText.begin(), strText.end(), IsIpv4Character);
    const QStringView body = strText.endsWith(QLatin1Char('*')) ? QStringView(strText).chopped(1) : strText;
    return strText.size() <= MAX_IPV6_LENGTH && std::all_of(body.begin(), body.end(), IsIpv6Character);
}

// Whatever way text reaches the field (typed, pasted from a menu, dropped),
// the field keeps it only when the result is still a pattern text: a letter
// typed before any colon, or a colon removed from between letters, leaves
// the field as it was.
class CPatternValidator : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& strInput, int&) const override { return IsPatternText(strInput) ? Acceptable : Invalid; }
};

// Keys that carry a character reach the field only for the characters of a
// pattern; every other character, control characters (and so the clipboard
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
    return !strText.isEmpty() &&
           !(strText.size() == 1 && (IsIpv4Character(strText.at(0)) || IsIpv6Character(strText.at(0))));
}

} // namespace

CAddressDialog::CAddressDialog(QWidget* pParent, const QString& strEntry, const QString& strCaption)
    : QDialog(pParent), m_pEntryEdit(WithControlId(new QLineEdit(this), IDC_ADDRESS_EDIT))
{
    setObjectName(ControlName(IDD_ADDRESS));
    setWindowTitle(strCaption.isEmpty() ? UiText(ViewText::ADDRESS_ADD_CAPTION) : strCaption);

    m_pEntryEdit->setMaxLength(MAX_IPV6_LENGTH);
    m_pEntryEdit->setValidator(new CPatternValidator(m_pEntryEdit));
    m_pEntryEdit->setText(strEntry);
    m_pEntryEdit->installEventFilter(this);
    m_pEntryEdit->setMinimumWidth(
        m_pEntryEdit->fontMetrics().horizontalAdvance(QString(MAX_IPV6_LENGTH, QLatin1Char('0'))) + 24);

    auto* pLabel = new QLabel(UiText(ViewText::ADDRESS_LABEL), this);
    pLabel->setBuddy(m_pEntryEdit);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pEntryEdit);
    pLayout->addSpacing(6);
    pLayout->addWidget(CreateOkCancelButtons(this, UiText(AdminText::BUTTON_OK), UiText(AdminText::BUTTON_CANCEL)));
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
