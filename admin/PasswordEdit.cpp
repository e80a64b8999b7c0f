#include "admin/PasswordEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// What the box holds for "has a password": always the same, whatever the
// password. Only ever shown masked.
const QString PASSWORD_PLACEHOLDER = QStringLiteral("********");

// A key that would change the text of the box.
bool IsEditingKey(const QKeyEvent* pEvent)
{
    if (pEvent->key() == Qt::Key_Backspace || pEvent->key() == Qt::Key_Delete)
        return true;
    if (pEvent->matches(QKeySequence::Paste) || pEvent->matches(QKeySequence::Cut))
        return true;
    const QString strText = pEvent->text();
    return !strText.isEmpty() && strText.at(0).isPrint();
}

} // namespace

CPasswordEdit::CPasswordEdit(QWidget* pParent) : QLineEdit(pParent)
{
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // '*'
    // Pasting by menu or by drop would bypass the placeholder rule.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    connect(this, &QLineEdit::textEdited, this, [this] {
        m_bEdited = true;
        m_bPlaceholderShown = false;
    });
}

void CPasswordEdit::ShowAccount(bool bHasPassword)
{
    setText(bHasPassword ? PASSWORD_PLACEHOLDER : QString());
    m_bPlaceholderShown = bHasPassword;
    m_bEdited = false;
}

std::string CPasswordEdit::GetTypedPassword() const
{
    return m_bPlaceholderShown ? std::string() : text().toStdString();
}

void CPasswordEdit::DropPlaceholder()
{
    if (!m_bPlaceholderShown)
        return;
    setText(QString()); // unlike clear(), leaves no undo step back to the placeholder
    m_bPlaceholderShown = false;
    m_bEdited = true;
}

void CPasswordEdit::keyPressEvent(QKeyEvent* pEvent)
{
    if (m_bPlaceholderShown && IsEditingKey(pEvent))
        DropPlaceholder();
    QLineEdit::keyPressEvent(pEvent);
}

void CPasswordEdit::inputMethodEvent(QInputMethodEvent* pEvent)
{
    if (!pEvent->commitString().isEmpty())
        DropPlaceholder();
    QLineEdit::inputMethodEvent(pEvent);
}

void CPasswordEdit::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // The X11 selection paste.
    if (pEvent->button() == Qt::MiddleButton)
        DropPlaceholder();
    QLineEdit::mouseReleaseEvent(pEvent);
}
