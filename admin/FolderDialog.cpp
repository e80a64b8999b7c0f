#include "admin/FolderDialog.h"

#include "admin/AdminTexts.h"
#include "admin/BrowseForFolder.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/GrantRights.h"
#include "admin/UiText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFolderDialog::CFolderDialog(QWidget* pParent, const CDirectory& grant, const QString& strCaption)
    : QDialog(pParent), m_Grant(grant)
{
    setObjectName(ControlName(IDD_FOLDER));
    setWindowTitle(strCaption.isEmpty() ? UiText(AdminText::ADD_FOLDER_CAPTION) : strCaption);

    auto* pPathGroup = new QGroupBox(UiText(AdminText::GROUP_PHYSICAL_PATH), this);
    m_pPathEdit = WithControlId(new QLineEdit(QString::fromStdString(grant.m_strDir), pPathGroup), IDC_FOLDER_PATH);
    m_pPathEdit->setAccessibleName(UiText(AdminText::GROUP_PHYSICAL_PATH));
    m_pPathEdit->setMinimumWidth(m_pPathEdit->fontMetrics().averageCharWidth() * 44);
    auto* pBrowse =
        WithControlId(new QPushButton(UiText(AdminText::BUTTON_BROWSE_SHORT), pPathGroup), IDC_FOLDER_BROWSE);
    pBrowse->setAccessibleName(UiText(AdminText::BROWSE_NAME));
    pBrowse->setToolTip(UiText(AdminText::BROWSE_TIP));
    pBrowse->setAutoDefault(false);
    pBrowse->setFixedWidth(pBrowse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 24);
    auto* pPathLayout = new QHBoxLayout(pPathGroup);
    pPathLayout->addWidget(m_pPathEdit);
    pPathLayout->addWidget(pBrowse);

    auto* pVirtualGroup = new QGroupBox(UiText(AdminText::GROUP_VIRTUAL), this);
    m_pVirtualCheck = WithControlId(new QCheckBox(UiText(AdminText::CHECK_VIRTUAL), pVirtualGroup), IDC_FOLDER_VIRTUAL);
    m_pAliasEdit = WithControlId(new QLineEdit(pVirtualGroup), IDC_FOLDER_ALIAS);
    auto* pAliasLabel = new QLabel(UiText(AdminText::LABEL_ALIAS), pVirtualGroup);
    pAliasLabel->setBuddy(m_pAliasEdit);
    auto* pVirtualLayout = new QGridLayout(pVirtualGroup);
    pVirtualLayout->addWidget(m_pVirtualCheck, 0, 0, 1, 2);
    pVirtualLayout->addWidget(pAliasLabel, 1, 0);
    pVirtualLayout->addWidget(m_pAliasEdit, 1, 1);

    auto* pRightsGroup = new QGroupBox(UiText(AdminText::GROUP_RIGHTS), this);
    auto* pRightsLayout = new QGridLayout(pRightsGroup);
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i) {
        m_pRightChecks[i] =
            WithControlId(new QCheckBox(GrantRightCheckText(i), pRightsGroup), GRANT_RIGHT_CONTROL_IDS[i]);
        m_pRightChecks[i]->setChecked(GetGrantRight(grant, i));
        pRightsLayout->addWidget(m_pRightChecks[i], i % 3, i / 3);
    }

    m_pVirtualCheck->setChecked(!grant.m_strAlias.empty());
    m_pVirtualCheck->setEnabled(!grant.m_bIsHomeDir);
    m_pAliasEdit->setText(grant.m_bIsHomeDir ? QStringLiteral("/") : QString::fromStdString(grant.m_strAlias));
    UpdateAliasEnabling();
    connect(m_pVirtualCheck, &QCheckBox::clicked, this, &CFolderDialog::UpdateAliasEnabling);
    connect(pBrowse, &QPushButton::clicked, this, &CFolderDialog::OnBrowse);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pPathGroup);
    pLayout->addWidget(pVirtualGroup);
    pLayout->addWidget(pRightsGroup);
    pLayout->addSpacing(4);
    pLayout->addWidget(
        CreateOkCancelButtons(this, UiText(AdminText::BUTTON_OK_PLAIN), UiText(AdminText::BUTTON_CANCEL_PLAIN)));
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
}

void CFolderDialog::UpdateAliasEnabling()
{
    m_pAliasEdit->setEnabled(!m_Grant.m_bIsHomeDir && m_pVirtualCheck->isChecked());
}

void CFolderDialog::OnBrowse()
{
    QString strFolder = m_pPathEdit->text();
    if (BrowseForFolder(this, strFolder))
        m_pPathEdit->setText(strFolder);
}

CDirectory CFolderDialog::GetGrant() const
{
    CDirectory grant = m_Grant;
    grant.m_strDir = m_pPathEdit->text().toStdString();
    if (!grant.m_bIsHomeDir)
        grant.m_strAlias = m_pVirtualCheck->isChecked() ? m_pAliasEdit->text().toStdString() : std::string();
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i)
        SetGrantRight(grant, i, m_pRightChecks[i]->isChecked());
    return grant;
}
