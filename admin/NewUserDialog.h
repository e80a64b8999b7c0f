#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;

inline constexpr int IDD_NEW_USER = 134;
inline constexpr int IDC_NEW_USER_NAME = 1028;

// Asks for an account name ("Add User", or the caption given, e.g. "Edit
// User"). It checks nothing; the accounts dialog judges the name.
class CNewUserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CNewUserDialog(QWidget* pParent = nullptr, const QString& strName = {}, const QString& strCaption = {});

    QString GetName() const;

private:
    QLineEdit* m_pNameEdit;
};
