#include "admin/SaveFailure.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <system_error>

void ShowSaveFailure(QWidget* pParent, const std::string& strFileName, int nError)
{
    const QString strReason = nError != 0 ? QString::fromStdString(std::generic_category().message(nError))
                                          : QCoreApplication::translate("SaveFailure", "the file could not be written");
    const QString strText =
        QCoreApplication::translate("SaveFailure",
                                    "Could not save %1: %2.\n\nThe server already uses the changes, but they are lost "
                                    "when the program ends unless a later save succeeds.")
            .arg(QString::fromStdString(strFileName), strReason);
    QMessageBox::warning(pParent, QCoreApplication::translate("SaveFailure", "Save failed"), strText);
}
