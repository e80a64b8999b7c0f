#include "admin/BrowseForFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

bool BrowseForFolder(QWidget* pParent, QString& strFolder)
{
    const QString strStart = QFileInfo(strFolder).isDir() ? strFolder : QDir::rootPath();
    const QUrl url = QFileDialog::getExistingDirectoryUrl(
        pParent, QCoreApplication::translate("BrowseForFolder", "Select a directory:"), QUrl::fromLocalFile(strStart),
        QFileDialog::ShowDirsOnly, {QStringLiteral("file")});
    if (url.isEmpty())
        return false;
    if (!url.isLocalFile()) {
        QMessageBox::critical(pParent, QString(), QCoreApplication::translate("BrowseForFolder", "Failed to get directory"));
        return false;
    }
    strFolder = QDir::toNativeSeparators(url.toLocalFile());
    return true;
}
