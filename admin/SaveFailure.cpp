#include "admin/SaveFailure.h"

#include "admin/AdminTexts.h"
#include "admin/UiText.h"

#include <QMessageBox>
#include <QString>

#include <system_error>

void ShowSaveFailure(QWidget* pParent, const std::string& strFileName, int nError)
{
    const QString strReason = nError != 0 ? QString::fromStdString(std::generic_category().message(nError))
                                          : UiText(AdminText::SAVE_FAILED_UNKNOWN);
    const QString strText = UiText(AdminText::SAVE_FAILED).arg(QString::fromStdString(strFileName), strReason);
    QMessageBox::warning(pParent, UiText(AdminText::SAVE_FAILED_CAPTION), strText);
}
