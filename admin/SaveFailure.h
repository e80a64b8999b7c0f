#pragma once
#include <string>

class QWidget;

// Tells the administrator that a data file could not be written, naming the
// file and the system's reason (nError, an errno value; 0 when unknown). The
// store or filter keeps the new content in memory, so the server already
// uses it; the window keeps its lists as edited, so the next change tries
// the save again.
void ShowSaveFailure(QWidget* pParent, const std::string& strFileName, int nError);
