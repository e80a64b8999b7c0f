#include "views/FilterPage.h"

#include "admin/ControlId.h"
#include "admin/SaveFailure.h"
#include "admin/UiText.h"
#include "engine/ServerEngine.h"
#include "platform/LocalAddresses.h"
#include "settings/SettingsStore.h"
#include "views/AddressDialog.h"
#include "views/PageLayout.h"
#include "views/ViewTexts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// The bans take what the page has to spare below the lists and the local
// address lines.
const SAnchor FILTER_ANCHORS[] = {
    {IDC_BLOCKED_LIST, ANCHOR_STRETCH_H},
    {IDC_ALLOWED_LIST, ANCHOR_STRETCH_H},
    {IDC_BANS_LIST, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {IDC_LIFT_BAN, ANCHOR_MOVE_H},
};

constexpr size_t LOCAL_ADDRESS_LINES = 2;
constexpr int BAN_REFRESH_MS = 1000;
// The columns of the bans list.
enum EBanColumn : int
{
    BAN_COLUMN_ADDRESS,
    BAN_COLUMN_ENDS,
};
// A ban's end is worked out from the seconds it has left, which are rounded:
// a shown end that is this close stays as it is, so it does not flicker.
constexpr qint64 BAN_END_TOLERANCE_S = 2;

// Entries sort as text, letter case aside, as a sorted list box keeps them
// (so 10.0.0.9 comes before 9.0.0.1).
class CEntryItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override
    {
        const int nOrder = text().compare(other.text(), Qt::CaseInsensitive);
        return nOrder != 0 ? nOrder < 0 : text() < other.text();
    }
};

QString LocalAddressLabel(int nLine)
{
    return UiText(ViewText::LOCAL_ADDRESS_LABEL).arg(nLine);
}

QString LocalAddressLine(int nLine, const std::string& strAddress)
{
    return UiText(ViewText::LOCAL_ADDRESS_LINE).arg(nLine).arg(QString::fromStdString(strAddress));
}

} // namespace

CFilterPage::CFilterPage(CServerEngine& engine, CSettingsStore& store, QWidget* pParent)
    : CResizableDialog(IDD_FILTER_PAGE, pParent), m_Engine(engine), m_Store(store)
{
    setWindowFlags(Qt::Widget);
    setObjectName(ControlName(IDD_FILTER_PAGE));
    UseWhitePageLook(this);

    CreateControls();
    PlaceControls();
    InitResizing(false, false);

    m_pBlockAllCheck->setChecked(m_Store.Load().m_bBlockAll);
    UpdateSides();
    FillList(m_Blocked);
    FillList(m_Allowed);
    ShowLocalAddresses(GetLocalAddresses(LOCAL_ADDRESS_LINES));
    RefreshBans();
    m_pBanTimer = new QTimer(this);
    connect(m_pBanTimer, &QTimer::timeout, this, &CFilterPage::RefreshBans);
    m_pBanTimer->start(BAN_REFRESH_MS);
}

CFilterPage::~CFilterPage()
{
    m_Store.SaveBlockAll(m_pBlockAllCheck->isChecked());
}

std::span<const SAnchor> CFilterPage::GetAnchorTable() const
{
    return FILTER_ANCHORS;
}

void CFilterPage::CreateControls()
{
    m_pBlockedLabel = WithControlId(new QLabel(UiText(ViewText::BLOCKED_LABEL), this), IDC_BLOCKED_LABEL);
    m_Blocked.m_bBlocked = true;
    CreateSide(m_Blocked, IDC_BLOCKED_LIST, IDC_BLOCKED_ADD, UiText(ViewText::BLOCKED_ADD), IDC_BLOCKED_EDIT,
               UiText(ViewText::BLOCKED_EDIT), IDC_BLOCKED_REMOVE, UiText(ViewText::BLOCKED_REMOVE));
    m_pBlockedLabel->setBuddy(m_Blocked.m_pList);
    // List views do not take their names from a buddy label.
    m_Blocked.m_pList->setAccessibleName(m_pBlockedLabel->text());

    m_pBlockAllCheck = WithControlId(new QCheckBox(UiText(ViewText::BLOCK_ALL), this), IDC_BLOCK_ALL);
    CreateSide(m_Allowed, IDC_ALLOWED_LIST, IDC_ALLOWED_ADD, UiText(ViewText::ALLOWED_ADD), IDC_ALLOWED_EDIT,
               UiText(ViewText::ALLOWED_EDIT), IDC_ALLOWED_REMOVE, UiText(ViewText::ALLOWED_REMOVE));
    m_Allowed.m_pList->setAccessibleName(UiText(ViewText::ALLOWED_NAME));

    m_pLocalAddress1 = WithControlId(new QLabel(LocalAddressLabel(1), this), IDC_LOCAL_ADDRESS_1);
    m_pLocalAddress2 = new QLabel(LocalAddressLabel(2), this);
    m_pLocalAddress2->setObjectName(QStringLiteral("localAddress2"));
    for (QLabel* pLine : {m_pLocalAddress1, m_pLocalAddress2})
        pLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(m_pBlockAllCheck, &QCheckBox::clicked, this, &CFilterPage::OnBlockAll);
    CreateBanControls();
}

void CFilterPage::CreateBanControls()
{
    m_pBansLabel = WithControlId(new QLabel(UiText(ViewText::LABEL_BANS), this), IDC_BANS_LABEL);
    m_pBans = WithControlId(new QTreeWidget(this), IDC_BANS_LIST);
    m_pBans->setAccessibleName(m_pBansLabel->text());
    m_pBansLabel->setBuddy(m_pBans);
    m_pBans->setHeaderLabels({UiText(ViewText::COLUMN_BAN_ADDRESS), UiText(ViewText::COLUMN_BAN_ENDS)});
    m_pBans->setRootIsDecorated(false);
    m_pBans->setUniformRowHeights(true);
    m_pBans->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pBans->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pBans->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pBans->setFrameShadow(QFrame::Sunken);
    // The address takes the room; the end is as wide as its text.
    m_pBans->header()->setStretchLastSection(false);
    m_pBans->header()->setSectionResizeMode(BAN_COLUMN_ADDRESS, QHeaderView::Stretch);
    m_pBans->header()->setSectionResizeMode(BAN_COLUMN_ENDS, QHeaderView::ResizeToContents);
    m_pLiftBan = WithControlId(new QPushButton(UiText(ViewText::BUTTON_LIFT_BAN), this), IDC_LIFT_BAN);
    m_pLiftBan->setEnabled(false);
    connect(m_pBans, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_pLiftBan->setEnabled(!m_pBans->selectedItems().isEmpty()); });
    connect(m_pLiftBan, &QPushButton::clicked, this, &CFilterPage::OnLiftBan);
}

void CFilterPage::CreateSide(SListSide& side, int nListId, int nAddId, const QString& strAdd, int nEditId,
                             const QString& strEdit, int nRemoveId, const QString& strRemove)
{
    side.m_pList = WithControlId(new QListWidget(this), nListId);
    side.m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    side.m_pList->setSortingEnabled(true);
    side.m_pList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    side.m_pList->setFrameShadow(QFrame::Sunken);
    side.m_pAdd = WithControlId(new QPushButton(strAdd, this), nAddId);
    side.m_pEdit = WithControlId(new QPushButton(strEdit, this), nEditId);
    side.m_pRemove = WithControlId(new QPushButton(strRemove, this), nRemoveId);
    connect(side.m_pAdd, &QPushButton::clicked, this, [this, &side] { OnAdd(side); });
    connect(side.m_pEdit, &QPushButton::clicked, this, [this, &side] { OnEdit(side); });
    connect(side.m_pRemove, &QPushButton::clicked, this, [this, &side] { OnRemove(side); });
    connect(side.m_pList, &QListWidget::itemDoubleClicked, this, [this, &side] { OnEdit(side); });
}

// Controls sit where a dialog template would put them, measured from the
// font; only the lists follow the page's width.
void CFilterPage::PlaceControls()
{
    const int nMargin = 12, nGap = 6;
    const QFontMetrics metrics = fontMetrics();
    const int nLabelH = metrics.height() + 2;
    int nButtonW = 80, nButtonH = 0;
    for (QPushButton* pButton : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        nButtonW = std::max(nButtonW, pButton->sizeHint().width());
        nButtonH = std::max(nButtonH, pButton->sizeHint().height());
    }
    const int nListH = metrics.lineSpacing() * 4 + 12;
    const int nWidth = std::max(3 * nButtonW + 2 * nGap, m_pBlockAllCheck->sizeHint().width()) + 2 * nMargin + 140;
    const int nListW = nWidth - 2 * nMargin;

    int nTop = nMargin;
    m_pBlockedLabel->setGeometry(nMargin, nTop, nListW, nLabelH);
    nTop += nLabelH + 3;
    auto placeSide = [&](SListSide& side) {
        side.m_pList->setGeometry(nMargin, nTop, nListW, nListH);
        nTop += nListH + nGap;
        int nLeft = nMargin;
        for (QPushButton* pButton : {side.m_pAdd, side.m_pEdit, side.m_pRemove}) {
            pButton->setGeometry(nLeft, nTop, nButtonW, nButtonH);
            nLeft += nButtonW + nGap;
        }
        nTop += nButtonH;
    };
    placeSide(m_Blocked);
    nTop += 12;
    const QSize sizeCheck = m_pBlockAllCheck->sizeHint();
    m_pBlockAllCheck->setGeometry(nMargin, nTop, sizeCheck.width(), sizeCheck.height());
    nTop += sizeCheck.height() + 3;
    placeSide(m_Allowed);
    nTop += 14;
    m_pLocalAddress1->setGeometry(nMargin, nTop, nListW, nLabelH);
    nTop += nLabelH + 2;
    m_pLocalAddress2->setGeometry(nMargin, nTop, nListW, nLabelH);
    nTop += nLabelH + 10;
    // The bans: a list of a row to begin with, beside its button; the list
    // grows into the room a larger page has.
    m_pBansLabel->setGeometry(nMargin, nTop, nListW, nLabelH);
    nTop += nLabelH + 3;
    const int nLiftW = std::max(nButtonW, m_pLiftBan->sizeHint().width());
    const int nBansH = m_pBans->header()->sizeHint().height() + metrics.lineSpacing() + 8;
    m_pBans->setGeometry(nMargin, nTop, nListW - nLiftW - nGap, nBansH);
    m_pLiftBan->setGeometry(nMargin + nListW - nLiftW, nTop, nLiftW, nButtonH);
    nTop += nBansH + nMargin;
    resize(nWidth, nTop);
}

void CFilterPage::paintEvent(QPaintEvent*)
{
    PaintPageFrame(this);
}

void CFilterPage::FillList(SListSide& side)
{
    std::vector<std::string> entries;
    if (side.m_bBlocked)
        m_Engine.GetAddressFilter().GetBlockedList(entries);
    else
        m_Engine.GetAddressFilter().GetAllowedList(entries);
    for (const std::string& strEntry : entries)
        side.m_pList->addItem(new CEntryItem(QString::fromStdString(strEntry)));
}

void CFilterPage::ShowLocalAddresses(const std::vector<std::string>& addresses)
{
    QLabel* const lines[LOCAL_ADDRESS_LINES] = {m_pLocalAddress1, m_pLocalAddress2};
    for (size_t i = 0; i < LOCAL_ADDRESS_LINES; ++i) {
        const int nLine = static_cast<int>(i) + 1;
        lines[i]->setText(i < addresses.size() ? LocalAddressLine(nLine, addresses[i]) : LocalAddressLabel(nLine));
    }
}

void CFilterPage::UpdateSides()
{
    const bool bBlockAll = m_pBlockAllCheck->isChecked();
    for (QWidget* pControl : {static_cast<QWidget*>(m_Allowed.m_pList), static_cast<QWidget*>(m_Allowed.m_pAdd),
                              static_cast<QWidget*>(m_Allowed.m_pEdit), static_cast<QWidget*>(m_Allowed.m_pRemove)})
        pControl->setEnabled(bBlockAll);
    for (QWidget* pControl : {static_cast<QWidget*>(m_Blocked.m_pList), static_cast<QWidget*>(m_Blocked.m_pAdd),
                              static_cast<QWidget*>(m_Blocked.m_pEdit), static_cast<QWidget*>(m_Blocked.m_pRemove),
                              static_cast<QWidget*>(m_pBlockedLabel)})
        pControl->setEnabled(!bBlockAll);
}

void CFilterPage::OnBlockAll()
{
    const bool bBlockAll = m_pBlockAllCheck->isChecked();
    UpdateSides();
    m_Engine.SetBlockAll(bBlockAll);
    m_Store.SaveBlockAll(bBlockAll);
}

bool CFilterPage::ContainsEntry(const SListSide& side, const QString& strEntry) const
{
    for (int i = 0; i < side.m_pList->count(); ++i) {
        if (side.m_pList->item(i)->text().compare(strEntry, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void CFilterPage::AddEntry(SListSide& side, const QString& strEntry)
{
    auto* pItem = new CEntryItem(strEntry);
    side.m_pList->addItem(pItem);
    side.m_pList->setCurrentItem(pItem);
}

void CFilterPage::SaveList(SListSide& side)
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(side.m_pList->count()));
    for (int i = 0; i < side.m_pList->count(); ++i)
        entries.push_back(side.m_pList->item(i)->text().toStdString());
    CAddressFilter& filter = m_Engine.GetAddressFilter();
    int nError = 0;
    const bool bSaved =
        side.m_bBlocked ? filter.SetBlockedList(entries, &nError) : filter.SetAllowedList(entries, &nError);
    if (!bSaved)
        ShowSaveFailure(this, filter.GetFileName(), nError);
}

void CFilterPage::OnAdd(SListSide& side)
{
    CAddressDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || ContainsEntry(side, dialog.GetEntry()))
        return;
    AddEntry(side, dialog.GetEntry());
    SaveList(side);
}

void CFilterPage::OnEdit(SListSide& side)
{
    const QList<QListWidgetItem*> selected = side.m_pList->selectedItems();
    if (selected.isEmpty())
        return;
    CAddressDialog dialog(this, selected.first()->text(), UiText(ViewText::ADDRESS_EDIT_CAPTION));
    // The entry being edited counts too: confirming it unchanged changes nothing.
    if (dialog.exec() != QDialog::Accepted || ContainsEntry(side, dialog.GetEntry()))
        return;
    delete selected.first();
    AddEntry(side, dialog.GetEntry());
    SaveList(side);
}

void CFilterPage::OnRemove(SListSide& side)
{
    const QList<QListWidgetItem*> selected = side.m_pList->selectedItems();
    if (selected.isEmpty())
        return;
    delete selected.first();
    side.m_pList->clearSelection();
    if (side.m_pList->count() > 0)
        side.m_pList->setCurrentItem(side.m_pList->item(0));
    SaveList(side);
}

void CFilterPage::RefreshBans()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<SBanInfo> bans = m_Engine.GetBans();
    const QList<QTreeWidgetItem*> selected = m_pBans->selectedItems();
    const QString strSelected = selected.isEmpty() ? QString() : selected.first()->text(BAN_COLUMN_ADDRESS);
    // Rows whose ban is gone go; the others stay, so the selection does.
    for (int nRow = m_pBans->topLevelItemCount() - 1; nRow >= 0; --nRow) {
        const std::string strAddress = m_pBans->topLevelItem(nRow)->text(BAN_COLUMN_ADDRESS).toStdString();
        if (std::none_of(bans.begin(), bans.end(), [&](const SBanInfo& ban) { return ban.strAddress == strAddress; }))
            delete m_pBans->takeTopLevelItem(nRow);
    }
    for (size_t nBan = 0; nBan < bans.size(); ++nBan) {
        const QString strAddress = QString::fromStdString(bans[nBan].strAddress);
        QTreeWidgetItem* pItem = m_pBans->topLevelItem(static_cast<int>(nBan));
        if (!pItem || pItem->text(BAN_COLUMN_ADDRESS) != strAddress) {
            pItem = new QTreeWidgetItem(QStringList{strAddress, QString()});
            m_pBans->insertTopLevelItem(static_cast<int>(nBan), pItem);
        }
        const QDateTime ends = now.addSecs(bans[nBan].nSecondsLeft);
        const QDateTime shown = QDateTime::fromString(pItem->text(BAN_COLUMN_ENDS), UiText(ViewText::BAN_ENDS_FORMAT));
        if (!shown.isValid() || std::abs(shown.secsTo(ends)) > BAN_END_TOLERANCE_S)
            pItem->setText(BAN_COLUMN_ENDS, ends.toString(UiText(ViewText::BAN_ENDS_FORMAT)));
    }
    // A selected ban that went takes the selection with it: the list does
    // not pick another one to be lifted by the next click.
    const QList<QTreeWidgetItem*> stillSelected = m_pBans->selectedItems();
    if (!stillSelected.isEmpty() && stillSelected.first()->text(BAN_COLUMN_ADDRESS) != strSelected)
        m_pBans->clearSelection();
    m_pLiftBan->setEnabled(!m_pBans->selectedItems().isEmpty());
}

void CFilterPage::OnLiftBan()
{
    const QList<QTreeWidgetItem*> selected = m_pBans->selectedItems();
    if (selected.isEmpty())
        return;
    std::string strGroup;
    m_Engine.LiftBan(selected.first()->text(BAN_COLUMN_ADDRESS).toStdString(), strGroup);
    RefreshBans();
}

void CFilterPage::AddToBlockList(const QString& strAddress)
{
    if (ContainsEntry(m_Blocked, strAddress))
        return;
    AddEntry(m_Blocked, strAddress);
    SaveList(m_Blocked);
}
