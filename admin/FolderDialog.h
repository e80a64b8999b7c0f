#pragma once
#include "accounts/User.h"
#include "admin/GrantRights.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

inline constexpr int IDD_FOLDER = 133;
inline constexpr int IDC_FOLDER_PATH = 1020;
inline constexpr int IDC_FOLDER_BROWSE = 1019;
inline constexpr int IDC_FOLDER_VIRTUAL = 1046;
inline constexpr int IDC_FOLDER_ALIAS = 1047;

// One directory grant: its folder, whether it shows as a virtual directory
// and under which alias, and its five rights ("Add Directory", or the caption
// given, e.g. "Edit Directory"). A home grant is the account's root, so it
// has no alias to edit: the box shows "/" and both alias controls are off.
// Nothing is checked on OK.
class CFolderDialog : public QDialog
{
    Q_OBJECT
public:
    CFolderDialog(QWidget* pParent, const CDirectory& grant, const QString& strCaption = {});

    // The grant as edited. The alias is the box's text while "Show as
    // virtual directory" is checked, else empty; a home grant keeps the
    // alias it came with (the "/" shown is not an alias).
    CDirectory GetGrant() const;

private:
    void UpdateAliasEnabling();
    void OnBrowse();

    CDirectory m_Grant;
    QLineEdit* m_pPathEdit;
    QCheckBox* m_pVirtualCheck;
    QLineEdit* m_pAliasEdit;
    QCheckBox* m_pRightChecks[GRANT_RIGHT_COUNT];
};
