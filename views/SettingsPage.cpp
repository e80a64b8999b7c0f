#include "views/SettingsPage.h"

#include "admin/ControlId.h"
#include "admin/UiText.h"
#include "log/LogFile.h"
#include "platform/StartupShortcut.h"
#include "settings/SettingsTable.h"
#include "views/PageLayout.h"
#include "views/ViewTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
constexpr SAnchor SETTINGS_ANCHORS[] = {
    {IDC_WELCOME_MSG, ANCHOR_STRETCH_H}, {IDC_GOODBYE_MSG, ANCHOR_STRETCH_H},
    {IDC_APP_NAME, ANCHOR_STRETCH_H},    {IDC_VIEW_LOG, ANCHOR_MOVE_H},
    {IDC_CLEAR_LOG, ANCHOR_MOVE_H},      {IDC_APPLY, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
};

constexpr int MARGIN = 16;
constexpr int LABEL_GAP = 10;
constexpr int ROW_GAP = 8;
constexpr int NUMBER_WIDTH = 80;
constexpr int BUTTON_GAP = 8;

QLabel* LabelOf(const QWidget* pPage, const QWidget* pField)
{
    for (QLabel* pLabel : pPage->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (pLabel->buddy() == pField)
            return pLabel;
    }
    return nullptr;
}
} // namespace

CSettingsPage::CSettingsPage(CSettingsStore& store, CLogFile& log, std::string strTraceFilePath, QWidget* pParent)
    : CResizableDialog(IDD_SETTINGS_PAGE, pParent),
      m_Store(store),
      m_Log(log),
      m_strTraceFilePath(std::move(strTraceFilePath))
{
    MakeChildPage(this, ViewText::CONFIGURATION);
    UseWhitePageLook(this);
    CreateControls();
    LayOutControls();
    InitResizing(false, false);
    m_pApply->setEnabled(false);
}

CSettingsPage::~CSettingsPage()
{
    UpdateData(true, false);
    StoreFields();
}

QLineEdit* CSettingsPage::AddEdit(int nId, const char* szLabel, bool bDigitsOnly)
{
    auto* pLabel = new QLabel(UiText(szLabel), this);
    auto* pEdit = WithControlId(new QLineEdit(this), nId);
    pLabel->setBuddy(pEdit);
    pEdit->setAccessibleName(pLabel->text());
    if (bDigitsOnly)
        pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), pEdit));
    connect(pEdit, &QLineEdit::textChanged, this, &CSettingsPage::SetModified);
    return pEdit;
}

QCheckBox* CSettingsPage::AddCheck(int nId, const char* szText)
{
    auto* pCheck = WithControlId(new QCheckBox(UiText(szText), this), nId);
    return pCheck;
}

QPushButton* CSettingsPage::AddButton(int nId, const char* szText)
{
    auto* pButton = WithControlId(new QPushButton(UiText(szText), this), nId);
    // A page is no dialog of its own: Enter in a field presses nothing.
    pButton->setAutoDefault(false);
    return pButton;
}

void CSettingsPage::CreateControls()
{
    m_pPort = AddEdit(IDC_PORT, ViewText::LABEL_PORT, true);
    m_pMaxUsers = AddEdit(IDC_MAX_USERS, ViewText::LABEL_MAX_USERS, true);
    m_pTimeout = AddEdit(IDC_TIMEOUT, ViewText::LABEL_TIMEOUT, true);
    m_pMinutes = new QLabel(UiText(ViewText::LABEL_MINUTES), this);
    m_pWelcome = AddEdit(IDC_WELCOME_MSG, ViewText::LABEL_WELCOME, false);
    m_pGoodbye = AddEdit(IDC_GOODBYE_MSG, ViewText::LABEL_GOODBYE, false);

    auto* pLevelLabel = new QLabel(UiText(ViewText::LABEL_LOG_LEVEL), this);
    m_pLogLevel = WithControlId(new QComboBox(this), IDC_LOG_LEVEL);
    for (const char* szLevel : ViewText::LOG_LEVELS)
        m_pLogLevel->addItem(UiText(szLevel));
    pLevelLabel->setBuddy(m_pLogLevel);
    m_pLogLevel->setAccessibleName(pLevelLabel->text());
    m_pLogLevel->view()->setAccessibleName(pLevelLabel->text());
    connect(m_pLogLevel, &QComboBox::currentIndexChanged, this, &CSettingsPage::SetModified);

    m_pLaunchOnStartup = AddCheck(IDC_LAUNCH_ON_STARTUP, ViewText::CHECK_LAUNCH_ON_STARTUP);
    m_pStartInTray = AddCheck(IDC_START_IN_TRAY, ViewText::CHECK_START_IN_TRAY);
    m_pAutoActivate = AddCheck(IDC_AUTO_ACTIVATE, ViewText::CHECK_AUTO_ACTIVATE);
    connect(m_pLaunchOnStartup, &QCheckBox::clicked, this, &CSettingsPage::OnLaunchOnStartupClicked);
    connect(m_pStartInTray, &QCheckBox::clicked, this, &CSettingsPage::SetModified);
    connect(m_pAutoActivate, &QCheckBox::clicked, this, &CSettingsPage::SetModified);

    m_pAppName = AddEdit(IDC_APP_NAME, ViewText::LABEL_APP_NAME, false);

    m_pViewLog = AddButton(IDC_VIEW_LOG, ViewText::BUTTON_VIEW_LOG);
    m_pClearLog = AddButton(IDC_CLEAR_LOG, ViewText::BUTTON_CLEAR_LOG);
    m_pApply = AddButton(IDC_APPLY, ViewText::BUTTON_APPLY);
    connect(m_pViewLog, &QPushButton::clicked, this, &CSettingsPage::OnViewLog);
    connect(m_pClearLog, &QPushButton::clicked, this, &CSettingsPage::OnClearLog);
    connect(m_pApply, &QPushButton::clicked, this, &CSettingsPage::OnApply);
    DescribeFields();
}

// Each field says what its value does and takes, as the settings table has
// it.
void CSettingsPage::DescribeFields()
{
    const std::pair<QWidget*, SettingField> fields[] = {
        {m_pPort, &CAppSettings::m_nPort},
        {m_pMaxUsers, &CAppSettings::m_nMaxUsers},
        {m_pTimeout, &CAppSettings::m_nTimeout},
        {m_pWelcome, &CAppSettings::m_strWelcomeMsg},
        {m_pGoodbye, &CAppSettings::m_strGoodbyeMsg},
        {m_pLogLevel, &CAppSettings::m_nLogLevel},
        {m_pLaunchOnStartup, &CAppSettings::m_bLaunchOnStartup},
        {m_pStartInTray, &CAppSettings::m_bStartInTray},
        {m_pAutoActivate, &CAppSettings::m_bAutoActivate},
        {m_pAppName, &CAppSettings::m_strAppName},
    };
    for (const auto& [pControl, field] : fields) {
        const SSetting& setting = SettingOf(field);
        QString strHelp = QString::fromUtf8(setting.m_szHelp);
        if (setting.Kind() == ESettingKind::NUMBER)
            strHelp += QStringLiteral(" (%1)").arg(QString::fromStdString(DescribeSettingType(setting)));
        pControl->setToolTip(strHelp);
        pControl->setAccessibleDescription(strHelp);
    }
}

// Where the page's template puts the controls: one row per setting, labels
// in a column of their own, the three texts as wide as the page allows, the
// trace file's buttons at the right of the log level, Apply at the bottom
// right.
void CSettingsPage::LayOutControls()
{
    const int nRowHeight = std::max(m_pPort->sizeHint().height(), m_pLogLevel->sizeHint().height());
    const int nPitch = nRowHeight + ROW_GAP;
    const QSize sizeTemplate = size();
    const int nWidth = sizeTemplate.width();

    QWidget* const fieldsByRow[] = {m_pPort, m_pMaxUsers, m_pTimeout, m_pWelcome, m_pGoodbye, m_pLogLevel};
    int nLabelWidth = 0;
    for (QWidget* pField : fieldsByRow)
        nLabelWidth = std::max(nLabelWidth, LabelOf(this, pField)->sizeHint().width());
    nLabelWidth = std::max(nLabelWidth, LabelOf(this, m_pAppName)->sizeHint().width());
    const int nFieldLeft = MARGIN + nLabelWidth + LABEL_GAP;
    const int nWideField = nWidth - MARGIN - nFieldLeft;

    auto placeRow = [&](QWidget* pField, int nTop, int nFieldWidth) {
        LabelOf(this, pField)->setGeometry(MARGIN, nTop, nLabelWidth, nRowHeight);
        pField->setGeometry(nFieldLeft, nTop, nFieldWidth, nRowHeight);
    };
    int nTop = MARGIN;
    placeRow(m_pPort, nTop, NUMBER_WIDTH);
    placeRow(m_pMaxUsers, nTop += nPitch, NUMBER_WIDTH);
    placeRow(m_pTimeout, nTop += nPitch, NUMBER_WIDTH);
    m_pMinutes->setGeometry(nFieldLeft + NUMBER_WIDTH + LABEL_GAP, nTop, m_pMinutes->sizeHint().width(), nRowHeight);
    placeRow(m_pWelcome, nTop += nPitch, nWideField);
    placeRow(m_pGoodbye, nTop += nPitch, nWideField);
    const int nLevelWidth = std::max(m_pLogLevel->sizeHint().width(), 2 * NUMBER_WIDTH);
    placeRow(m_pLogLevel, nTop += nPitch, nLevelWidth);

    int nButtonWidth = 0;
    for (QPushButton* pButton : {m_pViewLog, m_pClearLog, m_pApply})
        nButtonWidth = std::max({nButtonWidth, pButton->sizeHint().width(), NUMBER_WIDTH + 10});
    const int nClearLeft = nWidth - MARGIN - nButtonWidth;
    m_pClearLog->setGeometry(nClearLeft, nTop, nButtonWidth, nRowHeight);
    m_pViewLog->setGeometry(nClearLeft - BUTTON_GAP - nButtonWidth, nTop, nButtonWidth, nRowHeight);

    nTop += nPitch + ROW_GAP / 2;
    for (QCheckBox* pCheck : {m_pLaunchOnStartup, m_pStartInTray, m_pAutoActivate}) {
        pCheck->setGeometry(nFieldLeft, nTop, nWideField, nRowHeight);
        nTop += nRowHeight + ROW_GAP / 2;
    }
    placeRow(m_pAppName, nTop + ROW_GAP / 2, nWideField);

    const int nApplyTop = sizeTemplate.height() - MARGIN - nRowHeight;
    m_pApply->setGeometry(nClearLeft, nApplyTop, nButtonWidth, nRowHeight);
}

std::span<const SAnchor> CSettingsPage::GetAnchorTable() const
{
    return SETTINGS_ANCHORS;
}

void CSettingsPage::paintEvent(QPaintEvent*)
{
    PaintPageFrame(this);
}

void CSettingsPage::SetFields(const CAppSettings& settings)
{
    m_Fields = settings;
}

bool CSettingsPage::ReadNumber(QLineEdit* pEdit, int32_t& nValue, bool bPrompt)
{
    bool bOk = false;
    const int32_t nRead = pEdit->text().trimmed().toInt(&bOk);
    if (bOk) {
        nValue = nRead;
        return true;
    }
    if (bPrompt) {
        QMessageBox::warning(this, window()->windowTitle(), UiText(ViewText::INTEGER_PROMPT));
        pEdit->setFocus();
        pEdit->selectAll();
    }
    return false;
}

bool CSettingsPage::UpdateData(bool bSaveAndValidate, bool bPrompt)
{
    if (!bSaveAndValidate) {
        m_pPort->setText(QString::number(m_Fields.m_nPort));
        m_pMaxUsers->setText(QString::number(m_Fields.m_nMaxUsers));
        m_pGoodbye->setText(QString::fromStdString(m_Fields.m_strGoodbyeMsg));
        m_pStartInTray->setChecked(m_Fields.m_bStartInTray);
        m_pTimeout->setText(QString::number(m_Fields.m_nTimeout));
        m_pWelcome->setText(QString::fromStdString(m_Fields.m_strWelcomeMsg));
        m_pLaunchOnStartup->setChecked(m_Fields.m_bLaunchOnStartup);
        m_pAutoActivate->setChecked(m_Fields.m_bAutoActivate);
        m_pLogLevel->setCurrentIndex(std::clamp(m_Fields.m_nLogLevel, 0, m_pLogLevel->count() - 1));
        m_pAppName->setText(QString::fromStdString(m_Fields.m_strAppName));
        return true;
    }
    if (!ReadNumber(m_pPort, m_Fields.m_nPort, bPrompt) || !ReadNumber(m_pMaxUsers, m_Fields.m_nMaxUsers, bPrompt))
        return false;
    m_Fields.m_strGoodbyeMsg = m_pGoodbye->text().toStdString();
    m_Fields.m_bStartInTray = m_pStartInTray->isChecked();
    if (!ReadNumber(m_pTimeout, m_Fields.m_nTimeout, bPrompt))
        return false;
    m_Fields.m_strWelcomeMsg = m_pWelcome->text().toStdString();
    m_Fields.m_bLaunchOnStartup = m_pLaunchOnStartup->isChecked();
    m_Fields.m_bAutoActivate = m_pAutoActivate->isChecked();
    m_Fields.m_nLogLevel = m_pLogLevel->currentIndex();
    m_Fields.m_strAppName = m_pAppName->text().toStdString();
    return true;
}

void CSettingsPage::SetModified()
{
    m_bModified = true;
    m_pApply->setEnabled(true);
}

void CSettingsPage::OnApply()
{
    m_bModified = false;
    m_pApply->setEnabled(false);
    emit ApplyRequested();
    StoreFields();
}

void CSettingsPage::StoreFields()
{
    m_Store.SaveConfiguration(m_Fields);
}

// The entry changes at the click; "LaunchOnStartup" is stored with the
// other values at the next Apply or when the page goes. The box itself
// decides, also when a number field before it cannot be read.
void CSettingsPage::OnLaunchOnStartupClicked()
{
    UpdateData(true);
    const std::string strName = ViewText::STARTUP_SHORTCUT_NAME;
    const std::string strFolder = ViewText::STARTUP_SHORTCUT_FOLDER;
    if (m_pLaunchOnStartup->isChecked())
        CreateStartupShortcut(QCoreApplication::applicationFilePath().toStdString(), strName, strFolder);
    else
        RemoveStartupShortcut(strName, strFolder);
    SetModified();
}

void CSettingsPage::OnViewLog()
{
    const QString strPath = QString::fromStdString(m_strTraceFilePath);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(strPath))) {
        // The path is shown as it is, never read as markup.
        QMessageBox box(QMessageBox::Warning, UiText(ViewText::VIEW_LOG_CAPTION),
                        UiText(ViewText::VIEW_LOG_FAILED).arg(strPath), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void CSettingsPage::OnClearLog()
{
    if (!m_Log.GetFileName().empty()) {
        m_Log.Clear();
        return;
    }
    // This run has written no trace file (the level was None from the
    // start): one left from an earlier run is deleted, and none is made.
    std::error_code error;
    std::filesystem::remove(m_strTraceFilePath, error);
}
