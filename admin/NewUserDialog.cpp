#include "admin/NewUserDialog.h"

#include "admin/ControlId.h"
#include "admin/DialogButtons.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CNewUserDialog::CNewUserDialog(QWidget* pParent, const QString& strName, const QString& strCaption)
    : QDialog(pParent), m_pNameEdit(WithControlId(new QLineEdit(strName, this), IDC_NEW_USER_NAME))
{
    setObjectName(ControlName(IDD_NEW_USER));
    setWindowTitle(strCaption.isEmpty() ? tr("Add User") : strCaption);

    auto* pLabel = new QLabel(tr("Enter a username:"), this);
    pLabel->setBuddy(m_pNameEdit);
    m_pNameEdit->setMinimumWidth(m_pNameEdit->fontMetrics().averageCharWidth() * 36);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pNameEdit);
    pLayout->addSpacing(6);
    pLayout->addWidget(CreateOkCancelButtons(this, tr("&OK"), tr("&Cancel")));
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_pNameEdit->selectAll();
}

QString CNewUserDialog::GetName() const
{
    return m_pNameEdit->text();
}
