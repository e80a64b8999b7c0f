#include "admin/NewUserDialog.h"

#include "admin/AdminTexts.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/UiText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CNewUserDialog::CNewUserDialog(QWidget* pParent, const QString& strName, const QString& strCaption)
    : QDialog(pParent), m_pNameEdit(WithControlId(new QLineEdit(strName, this), IDC_NEW_USER_NAME))
{
    setObjectName(ControlName(IDD_NEW_USER));
    setWindowTitle(strCaption.isEmpty() ? UiText(AdminText::ADD_USER_CAPTION) : strCaption);

    auto* pLabel = new QLabel(UiText(AdminText::LABEL_USER_NAME), this);
    pLabel->setBuddy(m_pNameEdit);
    m_pNameEdit->setMinimumWidth(m_pNameEdit->fontMetrics().averageCharWidth() * 36);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(m_pNameEdit);
    pLayout->addSpacing(6);
    pLayout->addWidget(CreateOkCancelButtons(this, UiText(AdminText::BUTTON_OK), UiText(AdminText::BUTTON_CANCEL)));
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_pNameEdit->selectAll();
}

QString CNewUserDialog::GetName() const
{
    return m_pNameEdit->text();
}
