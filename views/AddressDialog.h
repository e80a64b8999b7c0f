#pragma once
#include <QDialog>
#include <QString>

class QLineEdit;

inline constexpr int IDD_ADDRESS = 159;
inline constexpr int IDC_ADDRESS_EDIT = 1071;

// One address pattern of the security page ("Add IP address", or the
// caption given, e.g. "Edit IP address"). An IPv4 pattern: at most 15
// characters, only digits, "." and "*" reach the field. Once the text has a
// colon it is an IPv6 pattern: hex digits and colons, perhaps ended by "*",
// at most 40 characters. OK takes the text as it is.
class CAddressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CAddressDialog(QWidget* pParent = nullptr, const QString& strEntry = {}, const QString& strCaption = {});

    QString GetEntry() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QLineEdit* m_pEntryEdit;
};
