#pragma once
#include <QString>

class QWidget;

// The folder chooser shared by the account dialogs and the wizard: folders
// of the local file system only, starting at strFolder when it names one.
// TRUE with strFolder replaced when a folder was chosen; FALSE (strFolder
// unchanged) on Cancel or when the choice has no local path, which is
// reported.
bool BrowseForFolder(QWidget* pParent, QString& strFolder);
