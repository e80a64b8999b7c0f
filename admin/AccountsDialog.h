#pragma once
#include "accounts/User.h"
#include "admin/ResizableDialog.h"

#include <QFuture>

#include <optional>
#include <string>
#include <vector>

class CBuddyGroupBox;
class CPasswordEdit;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

inline constexpr int IDD_ACCOUNTS = 107;
inline constexpr int IDC_USERS_GROUP = 1044;
inline constexpr int IDC_USERS_LIST = 1032;
inline constexpr int IDC_ADD_USER = 1017;
inline constexpr int IDC_EDIT_USER = 1027;
inline constexpr int IDC_DELETE_USER = 1029;
inline constexpr int IDC_ACCOUNT_WIZARD = 1076;
inline constexpr int IDC_GENERAL_GROUP = 1048;
inline constexpr int IDC_PASSWORD = 1013;
inline constexpr int IDC_DISABLE_ACCOUNT = 1030;
inline constexpr int IDC_GRANTS_GROUP = 1049;
inline constexpr int IDC_GRANTS_LIST = 1003;
inline constexpr int IDC_ADD_GRANT = 1018;
inline constexpr int IDC_EDIT_GRANT = 1022;
inline constexpr int IDC_DELETE_GRANT = 1024;
inline constexpr int IDC_SET_HOME = 1023;

// "User Accounts": every account and its grants, edited on a private copy.
// The opener fills m_WorkingUsers (and m_strSelectUser), runs the dialog,
// and after OK hands m_WorkingUsers to the store; Cancel drops every edit.
//
// The right-hand side shows one account at a time. Its edits live in the
// password box and the check box until RefreshDetails writes them back,
// before anything else is shown. A password typed for an account becomes
// its verifier on a worker thread; OK collects the verifiers, so
// m_WorkingUsers never holds a plain password once the dialog has ended.
class CAccountsDialog : public CResizableDialog
{
    Q_OBJECT
public:
    explicit CAccountsDialog(QWidget* pParent = nullptr);
    ~CAccountsDialog() override;

    std::string m_strSelectUser;
    std::vector<CUser> m_WorkingUsers;

    // Fills the lists from m_WorkingUsers and shows the preselected account;
    // runs by itself when the dialog is first shown.
    void InitDialog();

    void accept() override;
    void reject() override;

protected:
    std::span<const SAnchor> GetAnchorTable() const override;
    void showEvent(QShowEvent* pEvent) override;

private:
    // A password typed for an account, on its way to becoming the verifier.
    struct SPendingPassword
    {
        QFuture<std::string> m_StoredValue;
        bool m_bHasPassword;
    };

    void CreateControls();
    void PlaceControls();

    void RefreshDetails();
    void UpdateEnabling();

    int SelectedUser() const;  // index into m_WorkingUsers, -1 when none
    int SelectedGrant() const; // index into the shown account's grants, -1
    QTreeWidgetItem* UserRow(int nIndex) const;
    void SelectUserRow(QTreeWidgetItem* pRow);
    QTreeWidgetItem* InsertUserRow(int nIndex);
    QTreeWidgetItem* InsertGrantRow(const CDirectory& grant, int nIndex);
    bool NameTaken(const std::string& strName, int nExceptIndex) const;
    bool HasPassword(int nIndex) const;

    void OnAddUser();
    void OnEditUser();
    void OnDeleteUser();
    void OnWizard();
    void OnAddGrant();
    void OnEditGrant();
    void OnDeleteGrant();
    void OnSetHome();

    // The account (index into m_WorkingUsers) whose details the right-hand
    // side shows, -1 when none.
    int m_nShownItem = -1;
    // Parallel to m_WorkingUsers: a typed password not yet stored.
    std::vector<std::optional<SPendingPassword>> m_PendingPasswords;
    bool m_bInitialised = false;
    bool m_bClosing = false;

    CBuddyGroupBox* m_pUsersGroup;
    QTreeWidget* m_pUsersList;
    QPushButton* m_pAddUser;
    CBuddyGroupBox* m_pGeneralGroup;
    QPushButton* m_pEditUser;
    QPushButton* m_pDeleteUser;
    QPushButton* m_pWizard;
    CPasswordEdit* m_pPasswordEdit;
    QCheckBox* m_pDisableCheck;
    CBuddyGroupBox* m_pGrantsGroup;
    QTreeWidget* m_pGrantsList;
    QPushButton* m_pAddGrant;
    QPushButton* m_pEditGrant;
    QPushButton* m_pDeleteGrant;
    QPushButton* m_pSetHome;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
