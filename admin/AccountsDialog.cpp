#include "admin/AccountsDialog.h"

#include "admin/AdminTexts.h"
#include "admin/BuddyGroupBox.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/FolderDialog.h"
#include "admin/GrantRights.h"
#include "admin/ListColumns.h"
#include "admin/NewUserDialog.h"
#include "admin/PasswordEdit.h"
#include "admin/PasswordVerifier.h"
#include "admin/UiText.h"
#include "admin/WizardResult.h"
#include "admin/WizardSheet.h"
#include "common/AsciiText.h"
#include "resources/Resources.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

const char* const ICON_GRANT = "grant-folder.svg";    // resource 211
const char* const ICON_HOME_GRANT = "grant-home.svg"; // resource 212
const char* const ICON_ACCOUNT = "account-user.svg";  // resource 150

constexpr int ITEM_INDEX_ROLE = Qt::UserRole;
constexpr int GRANT_COLUMN_COUNT = 2 + GRANT_RIGHT_COUNT;

const SAnchor ACCOUNTS_ANCHORS[] = {
    {IDC_GRANTS_LIST, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {IDC_GRANTS_GROUP, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {IDC_USERS_LIST, ANCHOR_STRETCH_V},
    {IDC_USERS_GROUP, ANCHOR_STRETCH_V},
    {IDC_GENERAL_GROUP, ANCHOR_STRETCH_H},
    {IDC_ADD_USER, ANCHOR_MOVE_V},
    {IDC_EDIT_USER, ANCHOR_MOVE_V},
    {IDC_DELETE_USER, ANCHOR_MOVE_V},
    {IDC_ACCOUNT_WIZARD, ANCHOR_MOVE_V},
    {IDC_ADD_GRANT, ANCHOR_MOVE_V},
    {IDC_EDIT_GRANT, ANCHOR_MOVE_V},
    {IDC_DELETE_GRANT, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
    {IDC_SET_HOME, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
    {IDC_DIALOG_OK, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
    {IDC_DIALOG_CANCEL, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
};

// Rows sort by their text as a list view does: letter case aside first.
class CSortedRow : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int nColumn = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QString strMine = text(nColumn), strOther = other.text(nColumn);
        const int nOrder = strMine.compare(strOther, Qt::CaseInsensitive);
        return nOrder != 0 ? nOrder < 0 : strMine < strOther;
    }
};

QTreeWidget* CreateList(QWidget* pParent, int nId, const QStringList& headers)
{
    auto* pList = WithControlId(new QTreeWidget(pParent), nId);
    pList->setColumnCount(static_cast<int>(headers.size()));
    pList->setHeaderLabels(headers);
    pList->setRootIsDecorated(false);
    pList->setUniformRowHeights(true);
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setAllColumnsShowFocus(true);
    pList->setIconSize(QSize(16, 16));
    pList->setSortingEnabled(true);
    pList->sortByColumn(0, Qt::AscendingOrder);
    pList->header()->setSortIndicatorShown(false);
    pList->header()->setSectionsClickable(false);
    return pList;
}

int RowIndex(const QTreeWidgetItem* pRow)
{
    return pRow ? pRow->data(0, ITEM_INDEX_ROLE).toInt() : -1;
}

QString YesNo(bool bYes)
{
    return bYes ? QStringLiteral("Y") : QStringLiteral("N");
}

void ShowGrantImage(QTreeWidgetItem* pRow, bool bHome)
{
    pRow->setIcon(0, LoadIcon(QString::fromLatin1(bHome ? ICON_HOME_GRANT : ICON_GRANT)));
}

// The row that names that entry, or nullptr.
QTreeWidgetItem* RowWithIndex(const QTreeWidget* pList, int nIndex)
{
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        if (RowIndex(pList->topLevelItem(i)) == nIndex)
            return pList->topLevelItem(i);
    }
    return nullptr;
}

// Every row pointing above a removed entry moves down by one, so each row
// still names its own entry.
void LowerIndicesAbove(QTreeWidget* pList, int nRemoved)
{
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pRow = pList->topLevelItem(i);
        const int nIndex = RowIndex(pRow);
        if (nIndex > nRemoved)
            pRow->setData(0, ITEM_INDEX_ROLE, nIndex - 1);
    }
}

QString AlreadyExistsText()
{
    return UiText(AdminText::USER_EXISTS);
}

} // namespace

CAccountsDialog::CAccountsDialog(QWidget* pParent) : CResizableDialog(IDD_ACCOUNTS, pParent)
{
    setWindowTitle(UiText(AdminText::ACCOUNTS_CAPTION));
    setSizeGripEnabled(false); // the resizable base draws its own grip
    CreateControls();
    PlaceControls();
    InitResizing(true, true);
}

CAccountsDialog::~CAccountsDialog() = default;

std::span<const SAnchor> CAccountsDialog::GetAnchorTable() const
{
    return ACCOUNTS_ANCHORS;
}

void CAccountsDialog::CreateControls()
{
    // Creation order is the tab order; the frames come first so they lie
    // beneath the controls they surround.
    m_pUsersGroup = WithControlId(new CBuddyGroupBox(UiText(AdminText::GROUP_USERS), this), IDC_USERS_GROUP);
    m_pGeneralGroup = WithControlId(new CBuddyGroupBox(UiText(AdminText::GROUP_GENERAL), this), IDC_GENERAL_GROUP);
    m_pGrantsGroup = WithControlId(new CBuddyGroupBox(UiText(AdminText::GROUP_GRANTS), this), IDC_GRANTS_GROUP);

    m_pUsersList = CreateList(this, IDC_USERS_LIST, {UiText(AdminText::COLUMN_USERS)});
    m_pUsersList->header()->setStretchLastSection(true);
    m_pUsersGroup->SetBuddy(m_pUsersList);
    m_pAddUser = WithControlId(new QPushButton(UiText(AdminText::BUTTON_ADD_USER), this), IDC_ADD_USER);
    m_pEditUser = WithControlId(new QPushButton(UiText(AdminText::BUTTON_EDIT_USER), this), IDC_EDIT_USER);
    m_pDeleteUser = WithControlId(new QPushButton(UiText(AdminText::BUTTON_DELETE_USER), this), IDC_DELETE_USER);
    // Assistive tools drop only the first of its two markers.
    m_pDeleteUser->setAccessibleName(WithoutMnemonics(m_pDeleteUser->text()));
    m_pWizard = WithControlId(new QPushButton(UiText(AdminText::BUTTON_WIZARD), this), IDC_ACCOUNT_WIZARD);

    auto* pPasswordLabel = new QLabel(UiText(AdminText::LABEL_PASSWORD), this);
    pPasswordLabel->setObjectName(QStringLiteral("passwordLabel"));
    m_pPasswordEdit = WithControlId(new CPasswordEdit(this), IDC_PASSWORD);
    pPasswordLabel->setBuddy(m_pPasswordEdit);
    m_pDisableCheck = WithControlId(new QCheckBox(UiText(AdminText::CHECK_DISABLE_ACCOUNT), this), IDC_DISABLE_ACCOUNT);

    QStringList grantHeaders = {UiText(AdminText::COLUMN_PHYSICAL_PATH), UiText(AdminText::COLUMN_VIRTUAL_PATH)};
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i)
        grantHeaders << GrantRightColumnText(i);
    m_pGrantsList = CreateList(this, IDC_GRANTS_LIST, grantHeaders);
    m_pGrantsList->header()->setStretchLastSection(false);
    m_pGrantsGroup->SetBuddy(m_pGrantsList);
    m_pGrantsList->setColumnWidth(0, 100);
    m_pGrantsList->setColumnWidth(1, 100);
    for (int i = 2; i < GRANT_COLUMN_COUNT; ++i)
        m_pGrantsList->setColumnWidth(i, MIN_LIST_COLUMN_WIDTH);
    m_pAddGrant = WithControlId(new QPushButton(UiText(AdminText::BUTTON_ADD_GRANT), this), IDC_ADD_GRANT);
    m_pEditGrant = WithControlId(new QPushButton(UiText(AdminText::BUTTON_EDIT_GRANT), this), IDC_EDIT_GRANT);
    m_pDeleteGrant = WithControlId(new QPushButton(UiText(AdminText::BUTTON_DELETE_GRANT), this), IDC_DELETE_GRANT);
    m_pSetHome = WithControlId(new QPushButton(UiText(AdminText::BUTTON_SET_HOME), this), IDC_SET_HOME);

    m_pOk = WithControlId(new QPushButton(UiText(AdminText::BUTTON_OK), this), IDC_DIALOG_OK);
    m_pCancel = WithControlId(new QPushButton(UiText(AdminText::BUTTON_CANCEL_PLAIN), this), IDC_DIALOG_CANCEL);
    m_pOk->setDefault(true);
    for (QPushButton* pButton : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (pButton != m_pOk)
            pButton->setAutoDefault(false);
    }

    connect(m_pUsersList, &QTreeWidget::itemSelectionChanged, this, &CAccountsDialog::RefreshDetails);
    connect(m_pAddUser, &QPushButton::clicked, this, &CAccountsDialog::OnAddUser);
    connect(m_pEditUser, &QPushButton::clicked, this, &CAccountsDialog::OnEditUser);
    connect(m_pDeleteUser, &QPushButton::clicked, this, &CAccountsDialog::OnDeleteUser);
    connect(m_pWizard, &QPushButton::clicked, this, &CAccountsDialog::OnWizard);
    connect(m_pDisableCheck, &QCheckBox::toggled, this, &CAccountsDialog::UpdateEnabling);
    connect(m_pGrantsList, &QTreeWidget::itemDoubleClicked, this, &CAccountsDialog::OnEditGrant);
    connect(m_pAddGrant, &QPushButton::clicked, this, &CAccountsDialog::OnAddGrant);
    connect(m_pEditGrant, &QPushButton::clicked, this, &CAccountsDialog::OnEditGrant);
    connect(m_pDeleteGrant, &QPushButton::clicked, this, &CAccountsDialog::OnDeleteGrant);
    connect(m_pSetHome, &QPushButton::clicked, this, &CAccountsDialog::OnSetHome);
    connect(m_pOk, &QPushButton::clicked, this, &CAccountsDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CAccountsDialog::reject);
}

// Controls sit where a dialog template would put them, measured from the
// font so that no text is cut; the resizable base moves them from there.
void CAccountsDialog::PlaceControls()
{
    const int nMargin = 11, nGap = 6, nPad = 10;
    const int nTitle = fontMetrics().height() + 10; // a frame's title band
    int nButtonW = 0, nButtonH = 0;
    for (QPushButton* pButton : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        nButtonW = std::max(nButtonW, pButton->sizeHint().width());
        nButtonH = std::max(nButtonH, pButton->sizeHint().height());
    }
    nButtonW = std::max(nButtonW, 88);
    const int nEditH = m_pPasswordEdit->sizeHint().height();

    const int nWidth = 840, nHeight = 440;
    const int nOkTop = nHeight - nMargin - 4 - nButtonH;
    const int nGroupsBottom = nOkTop - 10;

    // Left: the accounts and their four buttons, two by two.
    const int nUsersW = 2 * nButtonW + nGap + 2 * nPad;
    m_pUsersGroup->setGeometry(nMargin, nMargin, nUsersW, nGroupsBottom - nMargin);
    const int nUserButtons2 = nGroupsBottom - nPad - nButtonH;
    const int nUserButtons1 = nUserButtons2 - nGap - nButtonH;
    const int nInnerLeft = nMargin + nPad;
    m_pUsersList->setGeometry(nInnerLeft, nMargin + nTitle, nUsersW - 2 * nPad,
                              nUserButtons1 - nGap - nMargin - nTitle);
    m_pAddUser->setGeometry(nInnerLeft, nUserButtons1, nButtonW, nButtonH);
    m_pEditUser->setGeometry(nInnerLeft + nButtonW + nGap, nUserButtons1, nButtonW, nButtonH);
    m_pDeleteUser->setGeometry(nInnerLeft, nUserButtons2, nButtonW, nButtonH);
    m_pWizard->setGeometry(nInnerLeft + nButtonW + nGap, nUserButtons2, nButtonW, nButtonH);

    // Right, top: the shown account's password and switch.
    const int nRightLeft = nMargin + nUsersW + 8;
    const int nRightW = nWidth - nMargin - nRightLeft;
    const int nGeneralH = nTitle + nEditH + nPad;
    m_pGeneralGroup->setGeometry(nRightLeft, nMargin, nRightW, nGeneralH);
    auto* pPasswordLabel = findChild<QLabel*>(QStringLiteral("passwordLabel"));
    const int nRowTop = nMargin + nTitle;
    const int nLabelW = pPasswordLabel->sizeHint().width();
    pPasswordLabel->setGeometry(nRightLeft + nPad, nRowTop, nLabelW, nEditH);
    const int nEditLeft = nRightLeft + nPad + nLabelW + nGap;
    const int nEditW = fontMetrics().averageCharWidth() * 26;
    m_pPasswordEdit->setGeometry(nEditLeft, nRowTop, nEditW, nEditH);
    const QSize sizeCheck = m_pDisableCheck->sizeHint();
    m_pDisableCheck->setGeometry(nEditLeft + nEditW + 20, nRowTop + (nEditH - sizeCheck.height()) / 2,
                                 sizeCheck.width(), sizeCheck.height());

    // Right, below: the grants and their buttons.
    const int nGrantsTop = nMargin + nGeneralH + nGap;
    m_pGrantsGroup->setGeometry(nRightLeft, nGrantsTop, nRightW, nGroupsBottom - nGrantsTop);
    const int nGrantButtons = nGroupsBottom - nPad - nButtonH;
    const int nGrantsLeft = nRightLeft + nPad, nGrantsRight = nRightLeft + nRightW - nPad;
    m_pGrantsList->setGeometry(nGrantsLeft, nGrantsTop + nTitle, nGrantsRight - nGrantsLeft,
                               nGrantButtons - nGap - nGrantsTop - nTitle);
    m_pAddGrant->setGeometry(nGrantsLeft, nGrantButtons, nButtonW, nButtonH);
    m_pEditGrant->setGeometry(nGrantsLeft + nButtonW + nGap, nGrantButtons, nButtonW, nButtonH);
    m_pSetHome->setGeometry(nGrantsRight - nButtonW, nGrantButtons, nButtonW, nButtonH);
    m_pDeleteGrant->setGeometry(nGrantsRight - 2 * nButtonW - nGap, nGrantButtons, nButtonW, nButtonH);

    // Bottom right, clear of the size grip.
    const int nOkRight = nWidth - nMargin - 8;
    m_pCancel->setGeometry(nOkRight - nButtonW, nOkTop, nButtonW, nButtonH);
    m_pOk->setGeometry(nOkRight - 2 * nButtonW - nGap, nOkTop, nButtonW, nButtonH);

    resize(nWidth, nHeight);
}

void CAccountsDialog::showEvent(QShowEvent* pEvent)
{
    if (!m_bInitialised)
        InitDialog();
    CResizableDialog::showEvent(pEvent);
}

void CAccountsDialog::InitDialog()
{
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_PendingPasswords.assign(m_WorkingUsers.size(), std::nullopt);
    m_nShownItem = -1;

    QTreeWidgetItem* pSelect = nullptr;
    {
        const QSignalBlocker blocker(m_pUsersList);
        for (int i = 0; i < static_cast<int>(m_WorkingUsers.size()); ++i) {
            QTreeWidgetItem* pRow = InsertUserRow(i);
            if (!pSelect && !m_strSelectUser.empty() && EqualsNoCase(m_WorkingUsers[i].m_strName, m_strSelectUser))
                pSelect = pRow;
        }
        if (!pSelect)
            pSelect = m_pUsersList->topLevelItem(0);
        SelectUserRow(pSelect);
    }
    RefreshDetails();
}

QTreeWidgetItem* CAccountsDialog::InsertUserRow(int nIndex)
{
    auto* pRow = new CSortedRow(QStringList{QString::fromStdString(m_WorkingUsers[nIndex].m_strName)});
    pRow->setIcon(0, LoadIcon(QString::fromLatin1(ICON_ACCOUNT)));
    pRow->setData(0, ITEM_INDEX_ROLE, nIndex);
    m_pUsersList->addTopLevelItem(pRow);
    return pRow;
}

QTreeWidgetItem* CAccountsDialog::InsertGrantRow(const CDirectory& grant, int nIndex)
{
    auto* pRow =
        new CSortedRow(QStringList{QString::fromStdString(grant.m_strDir), QString::fromStdString(grant.m_strAlias)});
    ShowGrantImage(pRow, grant.m_bIsHomeDir);
    pRow->setData(0, ITEM_INDEX_ROLE, nIndex);
    for (int i = 0; i < GRANT_RIGHT_COUNT; ++i) {
        pRow->setText(2 + i, YesNo(GetGrantRight(grant, i)));
        pRow->setTextAlignment(2 + i, Qt::AlignCenter);
    }
    m_pGrantsList->addTopLevelItem(pRow);
    return pRow;
}

QTreeWidgetItem* CAccountsDialog::UserRow(int nIndex) const
{
    return RowWithIndex(m_pUsersList, nIndex);
}

void CAccountsDialog::SelectUserRow(QTreeWidgetItem* pRow)
{
    m_pUsersList->clearSelection();
    if (!pRow)
        return;
    m_pUsersList->setCurrentItem(pRow);
    pRow->setSelected(true);
    m_pUsersList->scrollToItem(pRow);
}

int CAccountsDialog::SelectedUser() const
{
    const QList<QTreeWidgetItem*> selected = m_pUsersList->selectedItems();
    return selected.isEmpty() ? -1 : RowIndex(selected.first());
}

int CAccountsDialog::SelectedGrant() const
{
    const QList<QTreeWidgetItem*> selected = m_pGrantsList->selectedItems();
    return selected.isEmpty() ? -1 : RowIndex(selected.first());
}

bool CAccountsDialog::NameTaken(const std::string& strName, int nExceptIndex) const
{
    for (int i = 0; i < m_pUsersList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pRow = m_pUsersList->topLevelItem(i);
        if (RowIndex(pRow) != nExceptIndex && EqualsNoCase(pRow->text(0).toStdString(), strName))
            return true;
    }
    return false;
}

bool CAccountsDialog::HasPassword(int nIndex) const
{
    const std::optional<SPendingPassword>& pending = m_PendingPasswords[nIndex];
    return pending ? pending->m_bHasPassword : !m_WorkingUsers[nIndex].m_strPassword.empty();
}

void CAccountsDialog::RefreshDetails()
{
    if (m_nShownItem != -1) {
        m_WorkingUsers[m_nShownItem].m_bAccountDisabled = m_pDisableCheck->isChecked();
        if (m_pPasswordEdit->IsEdited()) {
            const std::string strTyped = m_pPasswordEdit->GetTypedPassword();
            m_PendingPasswords[m_nShownItem] = SPendingPassword{StartPasswordVerifier(strTyped), !strTyped.empty()};
        }
    }

    const int nSelected = SelectedUser();
    m_pGrantsList->clear();
    if (nSelected == -1) {
        m_pPasswordEdit->ShowAccount(false);
        m_pDisableCheck->setChecked(false);
    } else {
        const CUser& user = m_WorkingUsers[nSelected];
        m_pDisableCheck->setChecked(user.m_bAccountDisabled);
        m_pPasswordEdit->ShowAccount(HasPassword(nSelected));
        for (int i = 0; i < static_cast<int>(user.m_DirectoryArray.size()); ++i)
            InsertGrantRow(user.m_DirectoryArray[i], i);
    }
    m_nShownItem = nSelected;
    UpdateEnabling();
    FitColumnsToContents(m_pGrantsList);
}

void CAccountsDialog::UpdateEnabling()
{
    const bool bSelected = SelectedUser() != -1;
    const bool bEditable = bSelected && !m_pDisableCheck->isChecked();
    for (QWidget* pControl : std::initializer_list<QWidget*>{m_pEditUser, m_pDeleteUser, m_pPasswordEdit, m_pGrantsList,
                                                             m_pAddGrant, m_pEditGrant, m_pDeleteGrant, m_pSetHome})
        pControl->setEnabled(bEditable);
    m_pDisableCheck->setEnabled(bSelected);
}

void CAccountsDialog::OnAddUser()
{
    CNewUserDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string strName = dialog.GetName().toStdString();
    if (NameTaken(strName, -1)) {
        QMessageBox::warning(this, QString(), AlreadyExistsText());
        return;
    }
    CUser user;
    user.m_strName = strName;
    m_WorkingUsers.push_back(user);
    m_PendingPasswords.emplace_back();
    {
        const QSignalBlocker blocker(m_pUsersList);
        SelectUserRow(InsertUserRow(static_cast<int>(m_WorkingUsers.size()) - 1));
    }
    RefreshDetails();
}

void CAccountsDialog::OnEditUser()
{
    const int nIndex = SelectedUser();
    if (nIndex == -1)
        return;
    CNewUserDialog dialog(this, QString::fromStdString(m_WorkingUsers[nIndex].m_strName),
                          UiText(AdminText::EDIT_USER_CAPTION));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string strName = dialog.GetName().toStdString();
    if (NameTaken(strName, nIndex)) {
        QMessageBox::warning(this, QString(), AlreadyExistsText());
        return;
    }
    m_WorkingUsers[nIndex].m_strName = strName;
    {
        const QSignalBlocker blocker(m_pUsersList);
        QTreeWidgetItem* pRow = UserRow(nIndex);
        pRow->setText(0, QString::fromStdString(strName)); // the list puts it in its sorted place
        SelectUserRow(pRow);
    }
    RefreshDetails();
}

void CAccountsDialog::OnDeleteUser()
{
    const int nIndex = SelectedUser();
    if (nIndex == -1)
        return;
    {
        const QSignalBlocker blocker(m_pUsersList);
        delete UserRow(nIndex);
        m_pUsersList->clearSelection();
        LowerIndicesAbove(m_pUsersList, nIndex);
    }
    m_WorkingUsers.erase(m_WorkingUsers.begin() + nIndex);
    m_PendingPasswords.erase(m_PendingPasswords.begin() + nIndex);
    m_nShownItem = -1; // the deleted account's edits go with it
    RefreshDetails();
}

void CAccountsDialog::OnWizard()
{
    CWizardSheet sheet(this);
    if (sheet.exec() != QDialog::Accepted)
        return;
    bool bAdded = false;
    const int nIndex = static_cast<int>(ApplyWizardResult(m_WorkingUsers, sheet.TakeResult(), &bAdded));
    const QSignalBlocker blocker(m_pUsersList);
    QTreeWidgetItem* pRow = nullptr;
    if (bAdded) {
        m_PendingPasswords.emplace_back();
        pRow = InsertUserRow(nIndex);
    } else {
        m_PendingPasswords[nIndex].reset();
        pRow = UserRow(nIndex);
        pRow->setText(0, QString::fromStdString(m_WorkingUsers[nIndex].m_strName));
    }
    // The wizard's values win over edits still waiting in the controls.
    if (nIndex == m_nShownItem)
        m_nShownItem = -1;
    SelectUserRow(pRow);
    RefreshDetails();
}

void CAccountsDialog::OnAddGrant()
{
    const int nUser = SelectedUser();
    if (nUser == -1)
        return;
    std::vector<CDirectory>& grants = m_WorkingUsers[nUser].m_DirectoryArray;
    CDirectory grant;
    grant.m_bIsHomeDir = grants.empty(); // the first grant is the home
    CFolderDialog dialog(this, grant);
    if (dialog.exec() != QDialog::Accepted)
        return;
    grants.push_back(dialog.GetGrant());
    QTreeWidgetItem* pRow = InsertGrantRow(grants.back(), static_cast<int>(grants.size()) - 1);
    m_pGrantsList->clearSelection();
    m_pGrantsList->setCurrentItem(pRow);
    FitColumnsToContents(m_pGrantsList);
}

void CAccountsDialog::OnEditGrant()
{
    const int nUser = SelectedUser(), nGrant = SelectedGrant();
    if (nUser == -1 || nGrant == -1 || !m_pEditGrant->isEnabled())
        return;
    CDirectory& grant = m_WorkingUsers[nUser].m_DirectoryArray[nGrant];
    CFolderDialog dialog(this, grant, UiText(AdminText::EDIT_FOLDER_CAPTION));
    if (dialog.exec() != QDialog::Accepted)
        return;
    grant = dialog.GetGrant();
    RefreshDetails();
    if (QTreeWidgetItem* pRow = RowWithIndex(m_pGrantsList, nGrant))
        m_pGrantsList->setCurrentItem(pRow);
}

void CAccountsDialog::OnDeleteGrant()
{
    const int nUser = SelectedUser(), nGrant = SelectedGrant();
    if (nUser == -1 || nGrant == -1)
        return;
    std::vector<CDirectory>& grants = m_WorkingUsers[nUser].m_DirectoryArray;
    delete m_pGrantsList->selectedItems().first();
    LowerIndicesAbove(m_pGrantsList, nGrant);
    // No other grant becomes the home in its place.
    grants.erase(grants.begin() + nGrant);
    FitColumnsToContents(m_pGrantsList);
}

void CAccountsDialog::OnSetHome()
{
    const int nUser = SelectedUser(), nGrant = SelectedGrant();
    if (nUser == -1 || nGrant == -1)
        return;
    std::vector<CDirectory>& grants = m_WorkingUsers[nUser].m_DirectoryArray;
    for (int i = 0; i < m_pGrantsList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* pRow = m_pGrantsList->topLevelItem(i);
        const bool bHome = RowIndex(pRow) == nGrant;
        grants[RowIndex(pRow)].m_bIsHomeDir = bHome;
        ShowGrantImage(pRow, bHome);
    }
}

void CAccountsDialog::accept()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    RefreshDetails();
    for (size_t i = 0; i < m_PendingPasswords.size(); ++i) {
        if (m_PendingPasswords[i]) {
            m_WorkingUsers[i].m_strPassword = WaitForPasswordVerifier(m_PendingPasswords[i]->m_StoredValue);
            m_PendingPasswords[i].reset();
        }
    }
    CResizableDialog::accept();
    m_bClosing = false;
}

void CAccountsDialog::reject()
{
    // While OK collects the verifiers, nothing else may end the dialog.
    if (!m_bClosing)
        CResizableDialog::reject();
}
