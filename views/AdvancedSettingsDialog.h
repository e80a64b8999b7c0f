#pragma once
#include "engine/ExtensionConfig.h"
#include "settings/RunningServerNotes.h"
#include "views/WrappingLabel.h"

#include <QDialog>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CSettingsStore;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
struct CAppSettings;
struct SAdvancedField;
struct SSetting;

inline constexpr int IDD_ADVANCED_SETTINGS = 170;
inline constexpr int IDC_ADVANCED_TABS = 1100;
inline constexpr int IDC_TLS_CERTIFICATE = 1101; // its Browse button is 1102
inline constexpr int IDC_TLS_KEY = 1103;         // its Browse button is 1104
inline constexpr int IDC_REQUIRE_TLS = 1105;
inline constexpr int IDC_TLS_SESSION_REUSE = 1106;
inline constexpr int IDC_CERTIFICATE_STATUS = 1107;
inline constexpr int IDC_CREATE_CERTIFICATE = 1108;
inline constexpr int IDC_EXTENSIONS = 1110;
inline constexpr int IDC_EXTENSIONS_NOTE = 1111;
inline constexpr int IDC_LISTEN_ADDRESSES = 1120;
inline constexpr int IDC_PASSIVE_PORT_MIN = 1121;
inline constexpr int IDC_PASSIVE_PORT_MAX = 1122;
inline constexpr int IDC_PASSIVE_ADDRESS = 1123;
inline constexpr int IDC_PROXY_PROTOCOL_FROM = 1124;
inline constexpr int IDC_PROXY_PROTOCOL_ON_DATA = 1125;
inline constexpr int IDC_FAILED_LOGIN_DELAY = 1130;
inline constexpr int IDC_LOGIN_TIMEOUT = 1131;
inline constexpr int IDC_AUTO_BAN_FAILURES = 1132;
inline constexpr int IDC_AUTO_BAN_WINDOW = 1133;
inline constexpr int IDC_AUTO_BAN_DURATION = 1134;
inline constexpr int IDC_MAX_USERS_PER_ADDRESS = 1135;
inline constexpr int IDC_MAX_DOWNLOAD_KBPS = 1136;
inline constexpr int IDC_MAX_UPLOAD_KBPS = 1137;
inline constexpr int IDC_TOTAL_DOWNLOAD_KBPS = 1138;
inline constexpr int IDC_TOTAL_UPLOAD_KBPS = 1139;
inline constexpr int IDC_ADVANCED_APPLIED = 1150;
// The four tab pages are 1191 to 1194; the reason shown beside a field has
// the field's number plus this.
inline constexpr int IDC_FIRST_ADVANCED_TAB = 1191;
inline constexpr int REASON_ID_OFFSET = 100;
inline constexpr int IDC_DIALOG_APPLY = 12321;

// The two files "Create certificate..." writes into the data folder.
inline constexpr char CERTIFICATE_FILE_NAME[] = "server-certificate.pem";
inline constexpr char CERTIFICATE_KEY_FILE_NAME[] = "server-key.pem";

// Server > Advanced Settings...: the settings of secure connections, the
// extended commands, the network and the protection against guessing, in
// four tabs (the network tab also holds the load balancers that send the
// PROXY header, the protection tab the automatic bans, the limit per address
// and the rate caps). Each field is a row of the settings table: its value is
// checked as the settings file's reader checks it, and a value that is not
// one is refused with the reason beside the field. What the settings turn
// on is checked as the server's own start checks it (certificate and key
// loaded, passive range, addresses), on a thread of its own, and shown as
// it is typed. OK stores and applies, Apply stores and applies at once,
// Cancel drops the edits. The dialog keeps nothing but the values.
class CAdvancedSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // What the running server uses, asked whenever the dialog checks.
    using InUseQuery = std::function<SServerInUse()>;
    // Applies the stored values to the server; gives what it could not
    // take at once.
    using ApplyHandler = std::function<std::vector<SConfigurationProblem>()>;

    CAdvancedSettingsDialog(CSettingsStore& store, std::string strDataFolder, InUseQuery inUse, ApplyHandler apply,
                            QWidget* pParent = nullptr);
    ~CAdvancedSettingsDialog() override;

    // Stores every field and applies them: FALSE (nothing stored) when a
    // field holds no value of its setting, or the file cannot be written.
    bool StoreAndApply();

    QTabWidget* GetTabs() const { return m_pTabs; }
    // The field of a settings key (a line edit or a check box), and the
    // reason or note shown beside it; null for a key with no field.
    QWidget* GetField(std::string_view strKey) const;
    QLabel* GetReason(std::string_view strKey) const;
    QLabel* GetCertificateStatus() const { return m_pStatus; }
    // Every key with a field, tab by tab.
    std::vector<std::string_view> GetKeys() const;
    // TRUE while a check is due or at work, or the certificate maker is.
    bool IsBusy() const;

public slots:
    void accept() override;

signals:
    // A check's outcome is on show.
    void CheckShown();
    // "Create certificate..." has ended (its message box is closed).
    void CertificateMade(bool bMade);

private:
    struct SField
    {
        const SAdvancedField* m_pSpec = nullptr;
        const SSetting* m_pRow = nullptr;
        QLineEdit* m_pEdit = nullptr;
        QCheckBox* m_pCheck = nullptr;
        CWrappingLabel* m_pReason = nullptr;
        int m_nTab = 0;
        QString m_strRefusal; // the settings table's reason: not a value
        QString m_strNote;    // what the server does with the value
    };
    struct SCheckResult;
    struct SMadeCertificate;

    QWidget* CreateTab(int nTab);
    void AddField(QWidget* pPage, QGridLayout* pGrid, const SAdvancedField& spec, int nTab);
    void AddCertificateControls(QWidget* pPage, QGridLayout* pGrid);
    void AddExtensionsNote(QWidget* pPage, QGridLayout* pGrid);
    void LoadValues();
    std::string FieldText(const SField& field) const;
    SField* FindField(std::string_view strKey);
    const SField* FindField(std::string_view strKey) const;
    void OnFieldEdited(SField& field);
    void ShowReason(SField& field);
    // The fields' values over the stored ones; fields that hold no value
    // keep the stored one. FALSE when a field holds none.
    bool ReadFields(CAppSettings& settings, bool bShowRefusals);
    void ScheduleCheck();
    void RunCheck();
    void ShowCheck(const SCheckResult& result);
    void OnBrowse(SField& field);
    void OnCreateCertificate();
    void OnCertificateMade(const SMadeCertificate& made);
    void OnApply();

    CSettingsStore& m_Store;
    std::string m_strDataFolder;
    InUseQuery m_InUse;
    ApplyHandler m_Apply;
    std::vector<SField> m_Fields;
    QTabWidget* m_pTabs = nullptr;
    CWrappingLabel* m_pStatus = nullptr;
    QPushButton* m_pCreate = nullptr;
    CWrappingLabel* m_pApplied = nullptr;
    QTimer* m_pCheckTimer = nullptr;
    uint64_t m_nCheckGeneration = 0;
    int m_nChecksRunning = 0;
    bool m_bMakingCertificate = false;
};
