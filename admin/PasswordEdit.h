#pragma once
#include <QLineEdit>

#include <string>

// The password box of the accounts dialog. An account's stored password is
// a verifier, never the password itself, so the box shows a fixed
// placeholder for "has a password" that tells neither the password nor its
// length. The first edit replaces the placeholder as a whole (typing starts
// a new password, Backspace or Delete empties the box), and only a box the
// administrator has edited counts as a new password.
class CPasswordEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CPasswordEdit(QWidget* pParent = nullptr);

    // Shows an account: the placeholder when it has a password, else empty.
    // The box counts as not edited afterwards.
    void ShowAccount(bool bHasPassword);
    bool IsEdited() const { return m_bEdited; }
    // The typed password; meaningful only when IsEdited().
    std::string GetTypedPassword() const;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void inputMethodEvent(QInputMethodEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void DropPlaceholder();

    bool m_bPlaceholderShown = false;
    bool m_bEdited = false;
};
