/*
 * Builds a small modal-style question out of a text naming both target files and a pair of radio
 * buttons for the key type. Nothing is written here: the caller passes the paths and whether files
 * get replaced, then reads the choice through GetKey.
 */
#include "views/CertificateDialog.h"

#include "admin/AdminTexts.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/UiText.h"
#include "views/ViewTexts.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CCertificateDialog::CCertificateDialog(const QString& strCertificateFile, const QString& strKeyFile, bool bReplaces,
                                       QWidget* pParent)
    : QDialog(pParent)
{
    setObjectName(ControlName(IDD_CREATE_CERTIFICATE));
    setWindowTitle(UiText(ViewText::CERTIFICATE_CAPTION));

    QString strText = UiText(ViewText::CERTIFICATE_INTRO).arg(SELF_SIGNED_CERTIFICATE_DAYS);
    // Both paths go in with one arg call, so a "%2" inside the first path is not taken for a
    // placeholder.
    strText += QStringLiteral("\n%1\n%2\n").arg(strCertificateFile, strKeyFile);
    strText += UiText(ViewText::CERTIFICATE_KEY_PRIVATE);
    if (bReplaces)
        strText += QLatin1Char(' ') + UiText(ViewText::CERTIFICATE_REPLACES);
    auto* pFiles = WithControlId(new QLabel(strText, this), IDC_CERTIFICATE_FILES);
    pFiles->setWordWrap(true);
    pFiles->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapping label has no natural width of its own; about 60 characters keeps the text from
    // becoming a tall, narrow column.
    pFiles->setMinimumWidth(pFiles->fontMetrics().averageCharWidth() * 60);

    auto* pKeys = new QGroupBox(UiText(ViewText::CERTIFICATE_KEY_GROUP), this);
    m_pEc = WithControlId(new QRadioButton(UiText(ViewText::RADIO_KEY_EC), pKeys), IDC_KEY_EC);
    m_pRsa = WithControlId(new QRadioButton(UiText(ViewText::RADIO_KEY_RSA), pKeys), IDC_KEY_RSA);
    for (QRadioButton* pRadio : {m_pEc, m_pRsa})
        pRadio->setAccessibleName(WithoutMnemonics(pRadio->text()));
    // With one button checked from the start, GetKey has a valid answer even if the user touches
    // neither.
    m_pEc->setChecked(true);
    auto* pKeysLayout = new QVBoxLayout(pKeys);
    pKeysLayout->addWidget(m_pEc);
    pKeysLayout->addWidget(m_pRsa);

    QDialogButtonBox* pButtons =
        CreateOkCancelButtons(this, UiText(ViewText::BUTTON_CREATE), UiText(AdminText::BUTTON_CANCEL_PLAIN));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pFiles);
    pLayout->addWidget(pKeys);
    pLayout->addWidget(pButtons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

ECertificateKey CCertificateDialog::GetKey() const
{
    // Radio buttons sharing a parent exclude each other, so RSA unchecked means EC.
    return m_pRsa->isChecked() ? ECertificateKey::RSA_3072 : ECertificateKey::EC_P256;
}
