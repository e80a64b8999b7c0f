#pragma once
#include "admin/ResizableDialog.h"

#include <QString>

#include <string>
#include <vector>

class CServerEngine;
class CSettingsStore;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;

inline constexpr int IDD_FILTER_PAGE = 156;
inline constexpr int IDC_BLOCKED_LABEL = 1044;
inline constexpr int IDC_BLOCKED_LIST = 1065;
inline constexpr int IDC_BLOCKED_ADD = 1066;
inline constexpr int IDC_BLOCKED_EDIT = 1068;
inline constexpr int IDC_BLOCKED_REMOVE = 1067;
inline constexpr int IDC_BLOCK_ALL = 1070;
inline constexpr int IDC_ALLOWED_LIST = 1069;
inline constexpr int IDC_ALLOWED_ADD = 1071;
inline constexpr int IDC_ALLOWED_EDIT = 1073;
inline constexpr int IDC_ALLOWED_REMOVE = 1072;
inline constexpr int IDC_LOCAL_ADDRESS_1 = 1048;
// The bans after failed logins, below the local address lines.
inline constexpr int IDC_BANS_LABEL = 1074;
inline constexpr int IDC_BANS_LIST = 1075;
inline constexpr int IDC_LIFT_BAN = 1076;

// The "Security" view: the block and allow lists and the block-all switch.
// The lists are the engine's own address filter: every change hands the
// whole list to it, which saves security.dat, so a running server judges
// the next connection by it. The switch goes to the engine at once and is
// kept in the "BlockAll" setting of the window's settings store. Below
// them, the engine's bans after failed logins (address, end), read again
// every second, and the button that lifts the selected one.
class CFilterPage : public CResizableDialog
{
    Q_OBJECT
public:
    CFilterPage(CServerEngine& engine, CSettingsStore& store, QWidget* pParent = nullptr);
    ~CFilterPage() override;

    // Adds the address to the block list unless an entry equal to it
    // (ignoring letter case) is there already.
    void AddToBlockList(const QString& strAddress);

    // The two local address lines; further addresses are not shown, and a
    // line without an address keeps its plain label.
    void ShowLocalAddresses(const std::vector<std::string>& addresses);

    // Shows the engine's bans as they are now (the timer does this every
    // second).
    void RefreshBans();

protected:
    std::span<const SAnchor> GetAnchorTable() const override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    // One of the two lists with its three buttons.
    struct SListSide
    {
        QListWidget* m_pList = nullptr;
        QPushButton* m_pAdd = nullptr;
        QPushButton* m_pEdit = nullptr;
        QPushButton* m_pRemove = nullptr;
        bool m_bBlocked = false; // the block list, else the allow list
    };

    void CreateControls();
    void CreateSide(SListSide& side, int nListId, int nAddId, const QString& strAdd, int nEditId,
                    const QString& strEdit, int nRemoveId, const QString& strRemove);
    void PlaceControls();
    void FillList(SListSide& side);

    void OnAdd(SListSide& side);
    void OnEdit(SListSide& side);
    void OnRemove(SListSide& side);
    void OnBlockAll();
    void UpdateSides();
    void CreateBanControls();
    void OnLiftBan();

    bool ContainsEntry(const SListSide& side, const QString& strEntry) const;
    void AddEntry(SListSide& side, const QString& strEntry);
    void SaveList(SListSide& side);

    CServerEngine& m_Engine;
    CSettingsStore& m_Store;
    QLabel* m_pBlockedLabel = nullptr;
    SListSide m_Blocked;
    QCheckBox* m_pBlockAllCheck = nullptr;
    SListSide m_Allowed;
    QLabel* m_pLocalAddress1 = nullptr;
    QLabel* m_pLocalAddress2 = nullptr;
    QLabel* m_pBansLabel = nullptr;
    QTreeWidget* m_pBans = nullptr;
    QPushButton* m_pLiftBan = nullptr;
    QTimer* m_pBanTimer = nullptr;
};
