#pragma once
#include "platform/TlsCertificateMaker.h"

#include <QDialog>

class QRadioButton;

inline constexpr int IDD_CREATE_CERTIFICATE = 171;
inline constexpr int IDC_CERTIFICATE_FILES = 1160;
inline constexpr int IDC_KEY_EC = 1161;
inline constexpr int IDC_KEY_RSA = 1162;

// Asks before a self-signed certificate is made: which key, and where the
// two files go (and whether files there are replaced).
class CCertificateDialog : public QDialog
{
    Q_OBJECT
public:
    CCertificateDialog(const QString& strCertificateFile, const QString& strKeyFile, bool bReplaces,
                       QWidget* pParent = nullptr);

    ECertificateKey GetKey() const;

private:
    QRadioButton* m_pEc = nullptr;
    QRadioButton* m_pRsa = nullptr;
};
