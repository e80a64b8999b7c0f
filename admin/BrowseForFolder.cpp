#include "admin/BrowseForFolder.h"

#include "admin/AdminTexts.h"
#include "admin/UiText.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

bool BrowseForFolder(QWidget* pParent, QString& strFolder)
{
    const QString strStart = QFileInfo(strFolder).isDir() ? strFolder : QDir::rootPath();
    const QUrl url =
        QFileDialog::getExistingDirectoryUrl(pParent, UiText(AdminText::BROWSE_TITLE), QUrl::fromLocalFile(strStart),
                                             QFileDialog::ShowDirsOnly, {QStringLiteral("file")});
    if (url.isEmpty())
        return false;
    if (!url.isLocalFile()) {
        QMessageBox::critical(pParent, QString(), UiText(AdminText::BROWSE_FAILED));
        return false;
    }
    strFolder = QDir::toNativeSeparators(url.toLocalFile());
    return true;
}
