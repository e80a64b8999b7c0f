#include "admin/WizardSheet.h"

#include "accounts/AccountStore.h"
#include "admin/AdminTexts.h"
#include "admin/BrowseForFolder.h"
#include "admin/ControlId.h"
#include "admin/GrantRights.h"
#include "admin/PasswordVerifier.h"
#include "admin/UiText.h"
#include "resources/Resources.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const PICTURE_HEADER = "wizard-header.svg";       // resource 143
const char* const PICTURE_WATERMARK = "wizard-watermark.svg"; // resource 144

QString AccountWizardCaption()
{
    return UiText(AdminText::WIZARD_MESSAGE_CAPTION);
}

// An inner page: its title in the header (beside the header picture) and its
// explanation at the top of the page. The header shows only on pages with a
// subtitle, and it has room for two short lines at most, so the explanation,
// which can run longer, stays on the page and the subtitle is left blank.
QVBoxLayout* SetUpInnerPage(QWizardPage* pPage, const QString& strTitle, const QString& strText)
{
    pPage->setTitle(strTitle);
    pPage->setSubTitle(QStringLiteral(" "));
    auto* pLayout = new QVBoxLayout(pPage);
    auto* pText = new QLabel(strText, pPage);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    pLayout->addSpacing(10);
    return pLayout;
}

QLineEdit* AddLabelledEdit(QFormLayout* pForm, QWidget* pPage, const QString& strLabel, int nId)
{
    auto* pEdit = WithControlId(new QLineEdit(pPage), nId);
    auto* pLabel = new QLabel(strLabel, pPage);
    pLabel->setBuddy(pEdit);
    pForm->addRow(pLabel, pEdit);
    return pEdit;
}

QFormLayout* AddForm(QVBoxLayout* pPageLayout)
{
    auto* pForm = new QFormLayout;
    pForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    pPageLayout->addLayout(pForm);
    pPageLayout->addStretch();
    return pForm;
}

// Stays on the page: the message, then the focus on the box to correct.
bool Refuse(QWizardPage* pPage, QLineEdit* pEdit, const QString& strCaption, const QString& strText)
{
    QMessageBox::warning(pPage, strCaption, strText);
    pEdit->setFocus(Qt::OtherFocusReason);
    return false;
}

} // namespace

CWizardPage1::CWizardPage1(QWidget* pParent) : QWizardPage(pParent)
{
    setObjectName(ControlName(IDD_WIZARD_NAME));
    QVBoxLayout* pLayout =
        SetUpInnerPage(this, UiText(AdminText::WIZARD_NAME_TITLE), UiText(AdminText::WIZARD_NAME_TEXT));
    m_pNameEdit = AddLabelledEdit(AddForm(pLayout), this, UiText(AdminText::WIZARD_NAME_LABEL), IDC_WIZARD_NAME);
}

bool CWizardPage1::validatePage()
{
    if (m_pNameEdit->text().isEmpty())
        return Refuse(this, m_pNameEdit, AccountWizardCaption(), UiText(AdminText::WIZARD_NAME_MISSING));
    return true;
}

std::string CWizardPage1::GetName() const
{
    return m_pNameEdit->text().toStdString();
}

CWizardPage2::CWizardPage2(QWidget* pParent) : QWizardPage(pParent)
{
    setObjectName(ControlName(IDD_WIZARD_PASSWORD));
    QVBoxLayout* pLayout =
        SetUpInnerPage(this, UiText(AdminText::WIZARD_PASSWORD_TITLE), UiText(AdminText::WIZARD_PASSWORD_TEXT));
    QFormLayout* pForm = AddForm(pLayout);
    m_pPasswordEdit = AddLabelledEdit(pForm, this, UiText(AdminText::LABEL_PASSWORD), IDC_WIZARD_PASSWORD);
    m_pConfirmEdit = AddLabelledEdit(pForm, this, UiText(AdminText::WIZARD_CONFIRM_LABEL), IDC_WIZARD_CONFIRM);
    m_pPasswordEdit->setEchoMode(QLineEdit::Password);
    m_pConfirmEdit->setEchoMode(QLineEdit::Password);
}

bool CWizardPage2::validatePage()
{
    if (m_pPasswordEdit->text() != m_pConfirmEdit->text())
        return Refuse(this, m_pPasswordEdit, UiText(AdminText::WIZARD_MISMATCH_CAPTION),
                      UiText(AdminText::WIZARD_MISMATCH));
    const std::string strPassword = m_pPasswordEdit->text().toStdString();
    if (!m_bStarted || strPassword != m_strStartedFor) {
        m_StoredPassword = StartPasswordVerifier(strPassword);
        m_strStartedFor = strPassword;
        m_bStarted = true;
    }
    return true;
}

QFuture<std::string> CWizardPage2::GetStoredPassword() const
{
    return m_bStarted ? m_StoredPassword : StartPasswordVerifier(std::string());
}

CWizardPage3::CWizardPage3(QWidget* pParent) : QWizardPage(pParent)
{
    setObjectName(ControlName(IDD_WIZARD_HOME));
    QFormLayout* pForm =
        AddForm(SetUpInnerPage(this, UiText(AdminText::WIZARD_HOME_TITLE), UiText(AdminText::WIZARD_HOME_TEXT)));
    m_pFolderEdit = WithControlId(new QLineEdit(this), IDC_WIZARD_HOME_DIR);
    auto* pBrowse = WithControlId(new QPushButton(UiText(AdminText::WIZARD_BROWSE), this), IDC_WIZARD_BROWSE);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(m_pFolderEdit);
    pRow->addWidget(pBrowse);
    auto* pLabel = new QLabel(UiText(AdminText::WIZARD_HOME_LABEL), this);
    pLabel->setBuddy(m_pFolderEdit);
    pForm->addRow(pLabel, pRow);
    connect(pBrowse, &QPushButton::clicked, this, &CWizardPage3::OnBrowse);
}

void CWizardPage3::OnBrowse()
{
    QString strFolder = m_pFolderEdit->text();
    if (BrowseForFolder(this, strFolder))
        m_pFolderEdit->setText(strFolder);
}

bool CWizardPage3::validatePage()
{
    const std::string strFolder = GetHomeDir();
    if (strFolder.empty())
        return Refuse(this, m_pFolderEdit, AccountWizardCaption(), UiText(AdminText::WIZARD_HOME_MISSING));
    if (!CAccountStore::FileExists(strFolder, true))
        return Refuse(this, m_pFolderEdit, AccountWizardCaption(), UiText(AdminText::WIZARD_HOME_INVALID));
    return true;
}

std::string CWizardPage3::GetHomeDir() const
{
    return m_pFolderEdit->text().toStdString();
}

CWizardPage4::CWizardPage4(QWidget* pParent) : QWizardPage(pParent)
{
    setObjectName(ControlName(IDD_WIZARD_RIGHTS));
    QVBoxLayout* pLayout =
        SetUpInnerPage(this, UiText(AdminText::WIZARD_RIGHTS_TITLE), UiText(AdminText::WIZARD_RIGHTS_TEXT));
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i) {
        m_pRightChecks[i] = WithControlId(new QCheckBox(GrantRightCheckText(i), this), GRANT_RIGHT_CONTROL_IDS[i]);
        pLayout->addWidget(m_pRightChecks[i]);
    }
    pLayout->addStretch();
}

CDirectory CWizardPage4::GetRights() const
{
    CDirectory rights;
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i)
        SetGrantRight(rights, i, m_pRightChecks[i]->isChecked());
    return rights;
}

CWizardFinish::CWizardFinish(QWidget* pParent) : QWizardPage(pParent)
{
    setObjectName(ControlName(IDD_WIZARD_FINISH));
    setPixmap(QWizard::WatermarkPixmap, LoadPicture(QString::fromLatin1(PICTURE_WATERMARK)));
    auto* pText = new QLabel(UiText(AdminText::WIZARD_FINISH_TEXT), this);
    pText->setWordWrap(true);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pText);
    pLayout->addStretch();
}

CWizardSheet::CWizardSheet(QWidget* pParent) : QWizard(pParent)
{
    setWindowTitle(UiText(AdminText::WIZARD_CAPTION));
    // Linux defaults to the classic look, which has no header picture.
    setWizardStyle(QWizard::ModernStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::HaveHelpButton, false);
    setPixmap(QWizard::LogoPixmap, LoadPicture(QString::fromLatin1(PICTURE_HEADER)));
    resize(600, 400);

    m_pPage1 = new CWizardPage1(this);
    m_pPage2 = new CWizardPage2(this);
    m_pPage3 = new CWizardPage3(this);
    m_pPage4 = new CWizardPage4(this);
    m_pFinish = new CWizardFinish(this);
    for (QWizardPage* pPage :
         {static_cast<QWizardPage*>(m_pPage1), static_cast<QWizardPage*>(m_pPage2), static_cast<QWizardPage*>(m_pPage3),
          static_cast<QWizardPage*>(m_pPage4), static_cast<QWizardPage*>(m_pFinish)})
        addPage(pPage);
}

SWizardResult CWizardSheet::TakeResult() const
{
    SWizardResult result;
    result.m_strName = m_pPage1->GetName();
    result.m_strStoredPassword = WaitForPasswordVerifier(m_pPage2->GetStoredPassword());
    result.m_strHomeDir = m_pPage3->GetHomeDir();
    result.m_Rights = m_pPage4->GetRights();
    return result;
}
