#pragma once
#include <QString>

class QDialog;
class QDialogButtonBox;

inline constexpr int IDC_DIALOG_OK = 1;
inline constexpr int IDC_DIALOG_CANCEL = 2;

// The OK (default, id 1) and Cancel (id 2) buttons of a small dialog,
// wired to accept and reject, in the platform's order.
QDialogButtonBox* CreateOkCancelButtons(QDialog* pDialog, const QString& strOk, const QString& strCancel);
