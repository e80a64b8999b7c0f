#pragma once
#include "admin/ResizableDialog.h"
#include "settings/SettingsStore.h"

#include <string>

class CLogFile;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int IDD_SETTINGS_PAGE = 204;
inline constexpr int IDC_PORT = 1033;
inline constexpr int IDC_MAX_USERS = 1036;
inline constexpr int IDC_TIMEOUT = 1037;
inline constexpr int IDC_WELCOME_MSG = 1038;
inline constexpr int IDC_GOODBYE_MSG = 1040;
inline constexpr int IDC_LOG_LEVEL = 2014;
inline constexpr int IDC_LAUNCH_ON_STARTUP = 1034;
inline constexpr int IDC_START_IN_TRAY = 1035;
inline constexpr int IDC_AUTO_ACTIVATE = 1043;
inline constexpr int IDC_APP_NAME = 1077;
inline constexpr int IDC_VIEW_LOG = 1058;
inline constexpr int IDC_CLEAR_LOG = 1059;
inline constexpr int IDC_APPLY = 1060;

// The "Configuration" view: the ten settings the administrator edits. The
// page holds them in its fields (the main window fills them at start-up and
// reads them back for Start and Apply) and stores them when Apply is pressed
// and when the page goes at shut-down, edits never applied included.
class CSettingsPage : public CResizableDialog
{
    Q_OBJECT
public:
    CSettingsPage(CSettingsStore& store, CLogFile& log, std::string strTraceFilePath, QWidget* pParent = nullptr);
    // Stores the ten values as the controls then show them.
    ~CSettingsPage() override;

    // The fields; only the ten values of this page are used.
    const CAppSettings& GetFields() const { return m_Fields; }
    void SetFields(const CAppSettings& settings);

    // bSaveAndValidate: read the controls into the fields, in the exchange
    // order; a number field that does not read as a whole number stops the
    // reading there (that field and the later ones keep their values), is
    // reported when bPrompt is set, and gets the focus. FALSE then.
    // Otherwise: show the fields in the controls.
    bool UpdateData(bool bSaveAndValidate, bool bPrompt = true);

    bool IsModified() const { return m_bModified; }

    // The Apply button: the main window applies (ApplyRequested, handled
    // before this returns), then the ten values are stored.
    void OnApply();

signals:
    void ApplyRequested();

protected:
    std::span<const SAnchor> GetAnchorTable() const override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void CreateControls();
    void DescribeFields();
    void LayOutControls();
    QLineEdit* AddEdit(int nId, const char* szLabel, bool bDigitsOnly);
    QCheckBox* AddCheck(int nId, const char* szText);
    QPushButton* AddButton(int nId, const char* szText);
    bool ReadNumber(QLineEdit* pEdit, int32_t& nValue, bool bPrompt);
    void SetModified();
    void OnLaunchOnStartupClicked();
    void OnViewLog();
    void OnClearLog();
    void StoreFields();

    CSettingsStore& m_Store;
    CLogFile& m_Log;
    std::string m_strTraceFilePath;
    CAppSettings m_Fields;
    bool m_bModified = false;

    QLineEdit* m_pPort = nullptr;
    QLineEdit* m_pMaxUsers = nullptr;
    QLineEdit* m_pTimeout = nullptr;
    QLabel* m_pMinutes = nullptr;
    QLineEdit* m_pWelcome = nullptr;
    QLineEdit* m_pGoodbye = nullptr;
    QComboBox* m_pLogLevel = nullptr;
    QCheckBox* m_pLaunchOnStartup = nullptr;
    QCheckBox* m_pStartInTray = nullptr;
    QCheckBox* m_pAutoActivate = nullptr;
    QLineEdit* m_pAppName = nullptr;
    QPushButton* m_pViewLog = nullptr;
    QPushButton* m_pClearLog = nullptr;
    QPushButton* m_pApply = nullptr;
};
