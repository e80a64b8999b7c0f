/*
 * Edits a set of server settings on tabs, checks them as they are typed and stores them on Apply
 * or OK. Tables tie each control to a setting, and building, loading, checking and saving all run
 * over the m_Fields list made from them. An edit is judged alone at once and starts a timer; when
 * that ends, a worker thread checks the whole configuration and the outcome goes to the status
 * line and beside the fields. Storing reads all fields again, saves only the dialog's own keys and
 * then calls the apply handler. The tabs must be complete before values are loaded, because the
 * signal handlers keep addresses into m_Fields.
 */
#include "views/AdvancedSettingsDialog.h"

#include "admin/AdminTexts.h"
#include "admin/ControlId.h"
#include "admin/DialogButtons.h"
#include "admin/UiText.h"
#include "platform/TlsCertificateMaker.h"
#include "settings/ConfigurationCheck.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsTable.h"
#include "views/BackgroundTask.h"
#include "views/CertificateDialog.h"
#include "views/ViewTexts.h"
#include "views/WrappingLabel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QStringList>

#include <algorithm>
#include <span>

// One field of the dialog: the setting it edits and its label (a check
// box's text for a switch). What kind of field it is, its help and its
// range come from the setting's row in the settings table.
struct SAdvancedField
{
    // The control's number. The Browse button takes the next one and the reason label this one
    // plus REASON_ID_OFFSET, so those numbers have to be free as well.
    int m_nId;
    // Must name a row of the settings table: AddField looks it up and uses the row without a
    // fallback.
    const char* m_szKey;
    const char* m_szLabel;
    const char* m_szHint = nullptr;       // shown in an empty field
    const char* m_szBrowseName = nullptr; // a file, with a Browse button (number + 1)
};

namespace {
// The order counts: a value here is the index into TAB_FIELDS and ViewText::ADVANCED_TABS and the
// page number given to the tab widget. A new tab goes before TAB_COUNT, with an entry at the same
// place in both arrays.
enum : int
{
    TAB_SECURE,
    TAB_PROTOCOL,
    TAB_NETWORK,
    TAB_PROTECTION,
    TAB_COUNT,
};

// The order of the entries is the order on the page, from top to bottom, and also the order in
// which a refused value is looked for when storing.
constexpr SAdvancedField SECURE_FIELDS[] = {
    {IDC_TLS_CERTIFICATE, "TlsCertificate", ViewText::LABEL_CERTIFICATE_FILE, nullptr,
     ViewText::BROWSE_CERTIFICATE_NAME},
    {IDC_TLS_KEY, "TlsKey", ViewText::LABEL_KEY_FILE, nullptr, ViewText::BROWSE_KEY_NAME},
    {IDC_REQUIRE_TLS, "RequireTls", ViewText::CHECK_REQUIRE_TLS},
    {IDC_TLS_SESSION_REUSE, "TlsRequireSessionReuse", ViewText::CHECK_SESSION_REUSE},
};
constexpr SAdvancedField PROTOCOL_FIELDS[] = {
    {IDC_EXTENSIONS, "Extensions", ViewText::CHECK_EXTENSIONS},
};
constexpr SAdvancedField NETWORK_FIELDS[] = {
    {IDC_LISTEN_ADDRESSES, "ListenAddresses", ViewText::LABEL_LISTEN_ADDRESSES, ViewText::LISTEN_ADDRESSES_HINT},
    {IDC_PASSIVE_PORT_MIN, "PassivePortMin", ViewText::LABEL_PASSIVE_FROM, ViewText::PASSIVE_PORTS_HINT},
    {IDC_PASSIVE_PORT_MAX, "PassivePortMax", ViewText::LABEL_PASSIVE_TO, ViewText::PASSIVE_PORTS_HINT},
    {IDC_PASSIVE_ADDRESS, "PassiveAddress", ViewText::LABEL_PASSIVE_ADDRESS, ViewText::PASSIVE_ADDRESS_HINT},
    {IDC_PROXY_PROTOCOL_FROM, "ProxyProtocolFrom", ViewText::LABEL_PROXY_PROTOCOL_FROM,
     ViewText::PROXY_PROTOCOL_FROM_HINT},
    {IDC_PROXY_PROTOCOL_ON_DATA, "ProxyProtocolOnData", ViewText::CHECK_PROXY_PROTOCOL_ON_DATA},
};
// A setting of the table joins this tab with one more line.
constexpr SAdvancedField PROTECTION_FIELDS[] = {
    {IDC_FAILED_LOGIN_DELAY, "FailedLoginDelay", ViewText::LABEL_FAILED_LOGIN_DELAY},
    {IDC_LOGIN_TIMEOUT, "LoginTimeout", ViewText::LABEL_LOGIN_TIMEOUT},
    {IDC_AUTO_BAN_FAILURES, "AutoBanFailures", ViewText::LABEL_AUTO_BAN_FAILURES},
    {IDC_AUTO_BAN_WINDOW, "AutoBanWindow", ViewText::LABEL_AUTO_BAN_WINDOW},
    {IDC_AUTO_BAN_DURATION, "AutoBanDuration", ViewText::LABEL_AUTO_BAN_DURATION},
    {IDC_MAX_USERS_PER_ADDRESS, "MaxUsersPerAddress", ViewText::LABEL_MAX_USERS_PER_ADDRESS},
    {IDC_MAX_DOWNLOAD_KBPS, "MaxDownloadKBps", ViewText::LABEL_MAX_DOWNLOAD_KBPS},
    {IDC_MAX_UPLOAD_KBPS, "MaxUploadKBps", ViewText::LABEL_MAX_UPLOAD_KBPS},
    {IDC_TOTAL_DOWNLOAD_KBPS, "TotalDownloadKBps", ViewText::LABEL_TOTAL_DOWNLOAD_KBPS},
    {IDC_TOTAL_UPLOAD_KBPS, "TotalUploadKBps", ViewText::LABEL_TOTAL_UPLOAD_KBPS},
};
// The spans only point at the arrays above. Those have static storage, which lets an SField keep
// the address of its entry for as long as the dialog lives.
constexpr std::span<const SAdvancedField> TAB_FIELDS[TAB_COUNT] = {SECURE_FIELDS, PROTOCOL_FIELDS, NETWORK_FIELDS,
                                                                   PROTECTION_FIELDS};

// The certificate's own problems are the status line's; the others are
// shown beside their field.
constexpr std::string_view CERTIFICATE_KEYS[] = {"TlsCertificate", "TlsKey"};

constexpr int CHECK_DELAY_MS = 300;
constexpr int STATUS_LINES = 4;
constexpr int NUMBER_FIELD_CHARACTERS = 10;
constexpr int TEXT_FIELD_CHARACTERS = 44;
const QColor REFUSAL_COLOUR(0xb0, 0x00, 0x20);

QString FromStd(const std::string& strText)
{
    return QString::fromStdString(strText);
}

// The whole text has to match: a list of two settings is not taken as a certificate key, and its
// problem goes beside a field.
bool IsCertificateKey(std::string_view strKey)
{
    for (std::string_view strCertificateKey : CERTIFICATE_KEYS)
        if (strKey == strCertificateKey)
            return true;
    return false;
}

// The field a problem or note goes beside: the last setting it names
// ("PassivePortMin, PassivePortMax" goes below the range's second field).
std::string_view LastKeyOf(const std::string& strSettings)
{
    // The result points into strSettings, so the caller's string has to outlive it. In
    // "PassivePortMin, PassivePortMax" the last comma is at 14; removing 15 characters leaves "
    // PassivePortMax", and the loop drops the space. A text without a comma comes back whole.
    std::string_view strKeys = strSettings;
    const size_t nComma = strKeys.rfind(',');
    if (nComma != std::string_view::npos)
        strKeys.remove_prefix(nComma + 1);
    while (!strKeys.empty() && strKeys.front() == ' ')
        strKeys.remove_prefix(1);
    return strKeys;
}

QString NoteText(const SConfigurationProblem& note)
{
    return UiText(ViewText::SETTING_NOTE).arg(FromStd(note.m_strSettings), FromStd(note.m_strText));
}

// The width an empty field needs to show its whole hint: the hint is what
// an empty value means, and a clipped one says half of it.
int HintWidth(const QLineEdit& edit)
{
    // The placeholder has to be set before this is called, as its text is what gets measured. A
    // hint 200 pixels wide without margins asks for 200 + 2 * 2 + 1 = 205 pixels of content, to
    // which the style adds its frame.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QMargins margins = edit.textMargins() + edit.contentsMargins();
    const int nText = edit.fontMetrics().horizontalAdvance(edit.placeholderText()) + margins.left() + margins.right();
    // The line edit's own inner margin and its cursor: a few pixels.
    constexpr int INNER_MARGIN = 2;
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(nText + 2 * INNER_MARGIN + 1, 0), &edit)
        .width();
}

QString HelpOf(const SSetting& setting)
{
    QString strHelp = QString::fromUtf8(setting.m_szHelp);
    if (setting.Kind() == ESettingKind::NUMBER)
        strHelp += QStringLiteral(" (%1)").arg(FromStd(DescribeSettingType(setting)));
    return strHelp;
}
} // namespace

// What the server's own check says of the values, taken on a worker thread.
struct CAdvancedSettingsDialog::SCheckResult
{
    std::string m_strTls;
    bool m_bTlsOn = false;
    std::vector<SConfigurationProblem> m_Problems;
    std::vector<SConfigurationProblem> m_Notes;
};

// The outcome of the worker's certificate making, for OnCertificateMade to show. The error is
// shown only when m_bMade is false, the subject and names only when it is true.
struct CAdvancedSettingsDialog::SMadeCertificate
{
    bool m_bMade = false;
    std::string m_strError;
    std::string m_strSubject;
    std::string m_strNames;
};

CAdvancedSettingsDialog::CAdvancedSettingsDialog(CSettingsStore& store, std::string strDataFolder, InUseQuery inUse,
                                                 ApplyHandler apply, QWidget* pParent)
    : QDialog(pParent),
      m_Store(store),
      m_strDataFolder(std::move(strDataFolder)),
      m_InUse(std::move(inUse)),
      m_Apply(std::move(apply))
{
    setObjectName(ControlName(IDD_ADVANCED_SETTINGS));
    setWindowTitle(UiText(ViewText::ADVANCED_CAPTION));
    setSizeGripEnabled(true);

    m_pTabs = WithControlId(new QTabWidget(this), IDC_ADVANCED_TABS);
    m_pTabs->setAccessibleName(UiText(ViewText::ADVANCED_CAPTION));
    for (int nTab = 0; nTab < TAB_COUNT; ++nTab)
        m_pTabs->addTab(CreateTab(nTab), UiText(ViewText::ADVANCED_TABS[nTab]));

    m_pApplied = WithControlId(new CWrappingLabel(this), IDC_ADVANCED_APPLIED);
    m_pApplied->hide();

    QDialogButtonBox* pButtons =
        CreateOkCancelButtons(this, UiText(AdminText::BUTTON_OK_PLAIN), UiText(AdminText::BUTTON_CANCEL_PLAIN));
    QPushButton* pApply = WithControlId(
        pButtons->addButton(UiText(ViewText::BUTTON_APPLY), QDialogButtonBox::ApplyRole), IDC_DIALOG_APPLY);
    pApply->setAccessibleName(WithoutMnemonics(pApply->text()));
    connect(pApply, &QPushButton::clicked, this, &CAdvancedSettingsDialog::OnApply);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pTabs, 1);
    pLayout->addWidget(m_pApplied);
    pLayout->addWidget(pButtons);

    m_pCheckTimer = new QTimer(this);
    m_pCheckTimer->setSingleShot(true);
    m_pCheckTimer->setInterval(CHECK_DELAY_MS);
    connect(m_pCheckTimer, &QTimer::timeout, this, &CAdvancedSettingsDialog::RunCheck);

    // Both calls need what was built above: LoadValues connects the finished fields, and RunCheck
    // uses the timer and the status label. Checking straight away gives the status line a content
    // before the first edit.
    LoadValues();
    RunCheck();
}

CAdvancedSettingsDialog::~CAdvancedSettingsDialog() = default;

QWidget* CAdvancedSettingsDialog::CreateTab(int nTab)
{
    auto* pPage = WithControlId(new QWidget(m_pTabs), IDC_FIRST_ADVANCED_TAB + nTab);
    auto* pGrid = new QGridLayout(pPage);
    pGrid->setColumnStretch(1, 1);
    for (const SAdvancedField& spec : TAB_FIELDS[nTab])
        AddField(pPage, pGrid, spec, nTab);
    if (nTab == TAB_SECURE)
        AddCertificateControls(pPage, pGrid);
    else if (nTab == TAB_PROTOCOL)
        AddExtensionsNote(pPage, pGrid);
    // An empty last row takes up the spare height, so the fields stay together at the top when the
    // dialog grows.
    pGrid->setRowStretch(pGrid->rowCount(), 1);
    return pPage;
}

// A switch is a check box; a number a short field and a text a long one,
// each with its label in front; below each, the reason its value is
// refused or what the server does with it.
void CAdvancedSettingsDialog::AddField(QWidget* pPage, QGridLayout* pGrid, const SAdvancedField& spec, int nTab)
{
    SField field;
    field.m_pSpec = &spec;
    field.m_pRow = FindSetting(spec.m_szKey);
    Q_ASSERT(field.m_pRow != nullptr);
    field.m_nTab = nTab;
    const QString strHelp = HelpOf(*field.m_pRow);
    // An empty grid already counts one row, so the first field lands in row 1 with its reason in
    // row 2, the next field in row 3, and so on.
    const int nRow = pGrid->rowCount();
    QWidget* pControl = nullptr;
    if (field.m_pRow->Kind() == ESettingKind::SWITCH) {
        field.m_pCheck = WithControlId(new QCheckBox(UiText(spec.m_szLabel), pPage), spec.m_nId);
        pGrid->addWidget(field.m_pCheck, nRow, 0, 1, 3);
        pControl = field.m_pCheck;
    } else {
        auto* pLabel = new QLabel(UiText(spec.m_szLabel), pPage);
        field.m_pEdit = WithControlId(new QLineEdit(pPage), spec.m_nId);
        pLabel->setBuddy(field.m_pEdit);
        if (spec.m_szHint)
            field.m_pEdit->setPlaceholderText(UiText(spec.m_szHint));
        pGrid->addWidget(pLabel, nRow, 0);
        const QFontMetrics metrics = field.m_pEdit->fontMetrics();
        if (field.m_pRow->Kind() == ESettingKind::NUMBER) {
            field.m_pEdit->setMaximumWidth(metrics.averageCharWidth() * NUMBER_FIELD_CHARACTERS + 12);
            pGrid->addWidget(field.m_pEdit, nRow, 1, Qt::AlignLeft);
        } else {
            // The wider of the two wins: the usual length of a text, or the whole hint.
            field.m_pEdit->setMinimumWidth(
                std::max(metrics.averageCharWidth() * TEXT_FIELD_CHARACTERS, HintWidth(*field.m_pEdit)));
            pGrid->addWidget(field.m_pEdit, nRow, 1);
        }
        if (spec.m_szBrowseName) {
            auto* pBrowse = WithControlId(new QPushButton(UiText(ViewText::BUTTON_BROWSE), pPage), spec.m_nId + 1);
            pBrowse->setAccessibleName(UiText(spec.m_szBrowseName));
            pBrowse->setToolTip(UiText(spec.m_szBrowseName));
            // Push buttons in a dialog are auto-default; without this, Enter could press Browse
            // instead of the dialog's default button. The certificate button is set the same way.
            pBrowse->setAutoDefault(false);
            pGrid->addWidget(pBrowse, nRow, 2);
            // The index is captured, not the field's address: m_Fields is still growing, and a
            // push_back may move its elements.
            const size_t nIndex = m_Fields.size();
            connect(pBrowse, &QPushButton::clicked, this, [this, nIndex] { OnBrowse(m_Fields[nIndex]); });
        }
        pControl = field.m_pEdit;
    }
    pControl->setAccessibleName(WithoutMnemonics(UiText(spec.m_szLabel)));
    pControl->setToolTip(strHelp);
    pControl->setAccessibleDescription(strHelp);

    field.m_pReason = WithControlId(new CWrappingLabel(pPage), spec.m_nId + REASON_ID_OFFSET);
    // Hidden while empty, so it takes no height; ShowReason brings it up when there is a text.
    // Below a check box it spans the full width, below an edit it leaves the label's column free.
    field.m_pReason->hide();
    if (field.m_pCheck)
        pGrid->addWidget(field.m_pReason, nRow + 1, 0, 1, 3);
    else
        pGrid->addWidget(field.m_pReason, nRow + 1, 1, 1, 2);
    // Stored last because this is a copy: a pointer set in the local field afterwards would be
    // lost.
    m_Fields.push_back(field);
}

// Goes into the next free row, below the tab's fields. RunCheck and ShowCheck use m_pStatus
// without testing it, so this has to run before the first check.
void CAdvancedSettingsDialog::AddCertificateControls(QWidget* pPage, QGridLayout* pGrid)
{
    auto* pGroup = new QGroupBox(UiText(ViewText::CERTIFICATE_CHECK_NAME), pPage);
    // Room for the usual outcome (the TLS line wrapped, the key's match), so
    // the tab does not jump as checks come and go.
    m_pStatus = WithControlId(new CWrappingLabel(pGroup, STATUS_LINES), IDC_CERTIFICATE_STATUS);
    m_pStatus->setAccessibleName(UiText(ViewText::CERTIFICATE_CHECK_NAME));
    m_pCreate =
        WithControlId(new QPushButton(UiText(ViewText::BUTTON_CREATE_CERTIFICATE), pGroup), IDC_CREATE_CERTIFICATE);
    m_pCreate->setAccessibleName(WithoutMnemonics(m_pCreate->text()));
    m_pCreate->setAutoDefault(false);
    connect(m_pCreate, &QPushButton::clicked, this, &CAdvancedSettingsDialog::OnCreateCertificate);
    auto* pLayout = new QVBoxLayout(pGroup);
    pLayout->addWidget(m_pStatus);
    pLayout->addWidget(m_pCreate, 0, Qt::AlignLeft);
    pGrid->addWidget(pGroup, pGrid->rowCount(), 0, 1, 3);
}

void CAdvancedSettingsDialog::AddExtensionsNote(QWidget* pPage, QGridLayout* pGrid)
{
    auto* pNote = WithControlId(new QLabel(UiText(ViewText::EXTENSIONS_OFF), pPage), IDC_EXTENSIONS_NOTE);
    pNote->setWordWrap(true);
    pGrid->addWidget(pNote, pGrid->rowCount(), 0, 1, 3);
}

void CAdvancedSettingsDialog::LoadValues()
{
    const CAppSettings stored = m_Store.Load();
    // Every field is made before this runs, so the addresses stay.
    for (SField& field : m_Fields) {
        SField* pField = &field;
        // The setting's row turns the stored value into text, the same form FieldText gives back;
        // a switch is "1" when on.
        const QString strValue = FromStd(FormatSettingValue(*field.m_pRow, stored));
        if (field.m_pCheck) {
            field.m_pCheck->setChecked(strValue == QStringLiteral("1"));
            // Connected only after the value is set, in both branches, so loading does not count
            // as an edit and schedules no check.
            connect(field.m_pCheck, &QCheckBox::toggled, this, [this, pField] { OnFieldEdited(*pField); });
        } else {
            field.m_pEdit->setText(strValue);
            connect(field.m_pEdit, &QLineEdit::textChanged, this, [this, pField] { OnFieldEdited(*pField); });
        }
    }
}

// Gives every kind of field as text, a switch as "1" or "0", so that checking and reading need no
// case for the control.
std::string CAdvancedSettingsDialog::FieldText(const SField& field) const
{
    if (field.m_pCheck)
        return field.m_pCheck->isChecked() ? "1" : "0";
    return field.m_pEdit->text().toStdString();
}

// Null for a setting without a field in this dialog. ShowCheck relies on that to pass over
// problems that have no place here.
CAdvancedSettingsDialog::SField* CAdvancedSettingsDialog::FindField(std::string_view strKey)
{
    for (SField& field : m_Fields)
        if (strKey == field.m_pSpec->m_szKey)
            return &field;
    return nullptr;
}

// Shares the lookup above, which changes nothing; the result is const again for the caller.
const CAdvancedSettingsDialog::SField* CAdvancedSettingsDialog::FindField(std::string_view strKey) const
{
    return const_cast<CAdvancedSettingsDialog*>(this)->FindField(strKey);
}

QWidget* CAdvancedSettingsDialog::GetField(std::string_view strKey) const
{
    const SField* pField = FindField(strKey);
    if (!pField)
        return nullptr;
    return pField->m_pCheck ? static_cast<QWidget*>(pField->m_pCheck) : pField->m_pEdit;
}

QLabel* CAdvancedSettingsDialog::GetReason(std::string_view strKey) const
{
    const SField* pField = FindField(strKey);
    return pField ? pField->m_pReason : nullptr;
}

// Covers the whole way from an edit to its outcome: the delay before a check, each check still
// running, outdated ones included, and the making of a certificate.
bool CAdvancedSettingsDialog::IsBusy() const
{
    return m_pCheckTimer->isActive() || m_nChecksRunning > 0 || m_bMakingCertificate;
}

std::vector<std::string_view> CAdvancedSettingsDialog::GetKeys() const
{
    std::vector<std::string_view> keys;
    for (const SField& field : m_Fields)
        keys.emplace_back(field.m_pSpec->m_szKey);
    return keys;
}

// Judges this value alone, at once, and leaves the check of all values together to the timer. An
// accepted value clears its old refusal, so the note of the last check shows again until the next
// one arrives.
void CAdvancedSettingsDialog::OnFieldEdited(SField& field)
{
    std::string strReason;
    field.m_strRefusal =
        CheckSettingText(field.m_pSpec->m_szKey, FieldText(field), strReason) ? QString() : FromStd(strReason);
    ShowReason(field);
    ScheduleCheck();
}

// A refusal goes before a note: a value that is none is not checked further.
void CAdvancedSettingsDialog::ShowReason(SField& field)
{
    const bool bRefused = !field.m_strRefusal.isEmpty();
    const QString strText = bRefused ? field.m_strRefusal : field.m_strNote;
    QPalette palette = field.m_pReason->palette();
    // The normal colour comes from the dialog, not from the label, whose own palette may still
    // hold the refusal colour from before.
    palette.setColor(QPalette::WindowText, bRefused ? REFUSAL_COLOUR : this->palette().color(QPalette::WindowText));
    field.m_pReason->setPalette(palette);
    field.m_pReason->SetWrappedText(strText);
    field.m_pReason->setVisible(!strText.isEmpty());
    QWidget* pControl = field.m_pCheck ? static_cast<QWidget*>(field.m_pCheck) : field.m_pEdit;
    const QString strHelp = HelpOf(*field.m_pRow);
    // Replaces the description AddField gave the control: the reason is read out first and the
    // help still follows.
    pControl->setAccessibleDescription(strText.isEmpty() ? strHelp : strText + QStringLiteral(" — ") + strHelp);
}

// Reads every field into the settings and tells whether all were accepted. It goes on after a
// refusal, so that with bShowRefusals each refused field gets its reason in one pass. The
// background check passes false and leaves the display alone.
bool CAdvancedSettingsDialog::ReadFields(CAppSettings& settings, bool bShowRefusals)
{
    bool bAllRead = true;
    for (SField& field : m_Fields) {
        std::string strReason;
        const bool bRead = ReadSettingValue(*field.m_pRow, FieldText(field), settings, strReason);
        bAllRead = bAllRead && bRead;
        if (bShowRefusals) {
            field.m_strRefusal = bRead ? QString() : FromStd(strReason);
            ShowReason(field);
        }
    }
    return bAllRead;
}

void CAdvancedSettingsDialog::ScheduleCheck()
{
    // Starting a running timer begins the wait again: edits at 0, 100 and 200 ms lead to one
    // check, at 500 ms.
    m_pCheckTimer->start();
}

// The check loads the certificate and key as the server's start does: file
// reads, on a worker thread. Only the latest check's outcome is shown.
void CAdvancedSettingsDialog::RunCheck()
{
    // This is also called directly, after storing for example; a wait still running would only
    // repeat the same check.
    m_pCheckTimer->stop();
    // Starts from the stored settings, so those without a field here take part in the check with
    // their stored values.
    CAppSettings settings = m_Store.Load();
    ReadFields(settings, false);
    // Asked here and not on the worker, which gets a copy. Without a query the default
    // SServerInUse is used.
    const SServerInUse inUse = m_InUse ? m_InUse() : SServerInUse();
    const uint64_t nGeneration = ++m_nCheckGeneration;
    ++m_nChecksRunning;
    // Only the very first check shows the "checking" text; later ones leave the last outcome in
    // place until the new one is there.
    if (m_pStatus->text().isEmpty())
        m_pStatus->SetWrappedText(UiText(ViewText::CERTIFICATE_CHECKING));
    // The first function runs on the worker and holds copies only, no pointer to the dialog.
    // Members and widgets are left to the second one.
    RunInBackground<SCheckResult>(
        this,
        [settings, inUse] {
            const SConfiguration configuration = CheckConfiguration(settings);
            SCheckResult result;
            result.m_strTls = DescribeTls(configuration);
            result.m_bTlsOn = configuration.IsTlsOn();
            result.m_Problems = configuration.m_Problems;
            result.m_Notes = DescribeRestartNeeds(configuration, inUse);
            return result;
        },
        [this, nGeneration](const SCheckResult& result) {
            // Counted off before the comparison, since an outdated check has ended too and IsBusy
            // would otherwise stay true. If check 5 starts while 4 runs, the outcome of 4 finds 4
            // != 5 and is dropped.
            --m_nChecksRunning;
            if (nGeneration == m_nCheckGeneration)
                ShowCheck(result);
        });
}

// The status line: the TLS line of --check-config; once the pair loads,
// that the key matches and what else is wrong with the certificate (its
// expiry). The other problems and notes go beside their fields.
void CAdvancedSettingsDialog::ShowCheck(const SCheckResult& result)
{
    // Notes are appended below, so those of the previous check have to go first.
    for (SField& field : m_Fields)
        field.m_strNote.clear();
    QStringList status{FromStd(result.m_strTls)};
    if (result.m_bTlsOn)
        status << UiText(ViewText::CERTIFICATE_KEY_MATCHES);
    bool bCertificateProblem = false;
    // Problems come before notes, and several for one field are joined in that order, a line each.
    for (const std::vector<SConfigurationProblem>* pList : {&result.m_Problems, &result.m_Notes}) {
        for (const SConfigurationProblem& problem : *pList) {
            if (IsCertificateKey(problem.m_strSettings)) {
                bCertificateProblem = true;
                // With TLS off the TLS line says why already.
                if (result.m_bTlsOn)
                    status << NoteText(problem);
                continue;
            }
            if (SField* pField = FindField(LastKeyOf(problem.m_strSettings))) {
                if (!pField->m_strNote.isEmpty())
                    pField->m_strNote += QLatin1Char('\n');
                pField->m_strNote += NoteText(problem);
            }
        }
    }
    // While a certificate is being made the line keeps saying so; the check started by
    // OnCertificateMade fills it again.
    if (!m_bMakingCertificate) {
        QPalette palette = m_pStatus->palette();
        palette.setColor(QPalette::WindowText,
                         bCertificateProblem ? REFUSAL_COLOUR : this->palette().color(QPalette::WindowText));
        m_pStatus->setPalette(palette);
        m_pStatus->SetWrappedText(status.join(QLatin1Char('\n')));
        m_pStatus->setAccessibleDescription(m_pStatus->text());
    }
    // Every field is gone over, also those without a new note, so that a label whose note has gone
    // is hidden.
    for (SField& field : m_Fields)
        ShowReason(field);
    // Sent only for an outcome that was shown; an outdated check gives no signal.
    emit CheckShown();
}

void CAdvancedSettingsDialog::OnBrowse(SField& field)
{
    const QString strCurrent = field.m_pEdit->text();
    // Starts where the present file lies: "/srv/tls/cert.pem" opens "/srv/tls". An empty field
    // opens the data folder.
    const QString strFolder = strCurrent.isEmpty() ? FromStd(m_strDataFolder) : QFileInfo(strCurrent).absolutePath();
    // Opened over the dialog without a loop of its own: the dialog goes on
    // with its checks, and a chosen file lands in the field.
    auto* pFiles = new QFileDialog(this, WithoutMnemonics(UiText(field.m_pSpec->m_szLabel)), strFolder,
                                   UiText(ViewText::BROWSE_PEM_FILTER));
    // open() returns at once, so the file dialog has to delete itself when closed. The chosen name
    // goes in through setText, which takes the same path as typing: the value is judged and a
    // check is scheduled.
    pFiles->setAttribute(Qt::WA_DeleteOnClose);
    pFiles->setFileMode(QFileDialog::ExistingFile);
    connect(pFiles, &QFileDialog::fileSelected, field.m_pEdit, &QLineEdit::setText);
    pFiles->open();
}

// Making an RSA key takes a while: the work runs on a worker thread, the
// dialog stays usable, and the button waits for it.
void CAdvancedSettingsDialog::OnCreateCertificate()
{
    // Joined without a separator, so the folder or the file name has to bring one.
    const std::string strCertificate = m_strDataFolder + CERTIFICATE_FILE_NAME;
    const std::string strKey = m_strDataFolder + CERTIFICATE_KEY_FILE_NAME;
    // One of the two files is enough for the question to speak of replacing.
    const bool bReplaces = QFileInfo::exists(FromStd(strCertificate)) || QFileInfo::exists(FromStd(strKey));
    CCertificateDialog question(FromStd(strCertificate), FromStd(strKey), bReplaces, this);
    if (question.exec() != QDialog::Accepted)
        return;
    const ECertificateKey nKey = question.GetKey();
    // Set only after the user has agreed, so a cancelled question changes nothing. From here on
    // the flag keeps checks from writing over the status line, and the disabled button prevents a
    // second run.
    m_bMakingCertificate = true;
    m_pCreate->setEnabled(false);
    m_pStatus->SetWrappedText(UiText(ViewText::CERTIFICATE_CREATING));
    RunInBackground<SMadeCertificate>(
        this,
        [nKey, strCertificate, strKey] {
            const SCertificateRequest request = MachineCertificateRequest(nKey);
            SMadeCertificate made;
            made.m_bMade = WriteSelfSignedCertificate(request, strCertificate, strKey, made.m_strError);
            made.m_strSubject = "CN=" + request.m_strCommonName;
            made.m_strNames = DescribeAlternativeNames(request);
            return made;
        },
        [this](const SMadeCertificate& made) { OnCertificateMade(made); });
}

void CAdvancedSettingsDialog::OnCertificateMade(const SMadeCertificate& made)
{
    // Cleared before RunCheck, or the new outcome would not reach the status line.
    m_bMakingCertificate = false;
    m_pCreate->setEnabled(true);
    const QString strCertificate = FromStd(m_strDataFolder + CERTIFICATE_FILE_NAME);
    const QString strKey = FromStd(m_strDataFolder + CERTIFICATE_KEY_FILE_NAME);
    if (made.m_bMade) {
        // Both keys are in SECURE_FIELDS as text settings, so the field and its edit exist. The
        // new paths are only filled in here; they are stored with Apply or OK.
        FindField("TlsCertificate")->m_pEdit->setText(strCertificate);
        FindField("TlsKey")->m_pEdit->setText(strKey);
    }
    // The fields may be as they were: the status line comes back either way.
    RunCheck();
    // The message box waits for the user, so the check is started before it and the signal below
    // goes out after it is closed.
    if (made.m_bMade)
        QMessageBox::information(
            this, UiText(ViewText::CERTIFICATE_MADE_CAPTION),
            UiText(ViewText::CERTIFICATE_MADE)
                .arg(FromStd(made.m_strSubject), FromStd(made.m_strNames), strCertificate, strKey));
    else
        QMessageBox::warning(this, UiText(ViewText::CERTIFICATE_FAILED_CAPTION),
                             UiText(ViewText::CERTIFICATE_FAILED).arg(FromStd(made.m_strError)));
    emit CertificateMade(made.m_bMade);
}

bool CAdvancedSettingsDialog::StoreAndApply()
{
    // Loaded afresh, and only the dialog's own keys are saved below, so this does not write
    // settings that have no field here.
    CAppSettings settings = m_Store.Load();
    if (!ReadFields(settings, true)) {
        for (const SField& field : m_Fields) {
            if (field.m_strRefusal.isEmpty())
                continue;
            // Leads the user to the first refused field, in the order of the tabs. Its page is
            // brought to the front first, since a control on a hidden page cannot take the focus.
            m_pTabs->setCurrentIndex(field.m_nTab);
            (field.m_pCheck ? static_cast<QWidget*>(field.m_pCheck) : field.m_pEdit)->setFocus();
            break;
        }
        return false;
    }
    const std::vector<std::string_view> keys = GetKeys();
    // When saving fails the apply handler is not called, so the server is not told of values that
    // were not stored.
    if (!m_Store.SaveSettings(settings, keys)) {
        QMessageBox::warning(this, windowTitle(),
                             UiText(ViewText::ADVANCED_SAVE_FAILED).arg(FromStd(m_Store.GetFilePath())));
        return false;
    }
    QStringList applied{UiText(ViewText::ADVANCED_APPLIED)};
    // The handler is optional. What it returns is listed below the general line, one note per
    // line.
    if (m_Apply)
        for (const SConfigurationProblem& note : m_Apply())
            applied << NoteText(note);
    m_pApplied->SetWrappedText(applied.join(QLatin1Char('\n')));
    m_pApplied->show();
    // Asks again what the server has in use, so the notes beside the fields follow what applying
    // has changed.
    RunCheck();
    return true;
}

void CAdvancedSettingsDialog::OnApply()
{
    StoreAndApply();
}

void CAdvancedSettingsDialog::accept()
{
    // A refused value or a failed save keeps the dialog open with the entries as typed.
    if (StoreAndApply())
        QDialog::accept();
}
