#include "admin/DialogButtons.h"

#include "admin/ControlId.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox* CreateOkCancelButtons(QDialog* pDialog, const QString& strOk, const QString& strCancel)
{
    auto* pButtons = new QDialogButtonBox(pDialog);
    QPushButton* pOk = WithControlId(pButtons->addButton(strOk, QDialogButtonBox::AcceptRole), IDC_DIALOG_OK);
    WithControlId(pButtons->addButton(strCancel, QDialogButtonBox::RejectRole), IDC_DIALOG_CANCEL);
    pOk->setDefault(true);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    return pButtons;
}
