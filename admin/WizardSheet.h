#pragma once
#include "admin/GrantRights.h"
#include "admin/WizardResult.h"

#include <QFuture>
#include <QWizard>
#include <QWizardPage>

#include <string>

class QCheckBox;
class QLineEdit;

inline constexpr int IDD_WIZARD_NAME = 138;
inline constexpr int IDD_WIZARD_PASSWORD = 139;
inline constexpr int IDD_WIZARD_HOME = 140;
inline constexpr int IDD_WIZARD_RIGHTS = 141;
inline constexpr int IDD_WIZARD_FINISH = 142;
inline constexpr int IDC_WIZARD_NAME = 1019;
inline constexpr int IDC_WIZARD_PASSWORD = 1013;
inline constexpr int IDC_WIZARD_CONFIRM = 1021;
inline constexpr int IDC_WIZARD_HOME_DIR = 1075;
inline constexpr int IDC_WIZARD_BROWSE = 1019;

// Step 1: the account's name; an empty name is refused.
class CWizardPage1 : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizardPage1(QWidget* pParent = nullptr);
    bool validatePage() override;
    std::string GetName() const;

private:
    QLineEdit* m_pNameEdit;
};

// Step 2: the password, typed twice; both empty means no password. The
// verifier is started here, on a worker thread, so it is usually ready by
// the time the wizard finishes.
class CWizardPage2 : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizardPage2(QWidget* pParent = nullptr);
    bool validatePage() override;
    // The stored value of the accepted password (started by validatePage).
    QFuture<std::string> GetStoredPassword() const;

private:
    QLineEdit* m_pPasswordEdit;
    QLineEdit* m_pConfirmEdit;
    QFuture<std::string> m_StoredPassword;
    std::string m_strStartedFor;
    bool m_bStarted = false;
};

// Step 3: the home folder, which must exist.
class CWizardPage3 : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizardPage3(QWidget* pParent = nullptr);
    bool validatePage() override;
    std::string GetHomeDir() const;

private:
    void OnBrowse();
    QLineEdit* m_pFolderEdit;
};

// Step 4: the rights on the home folder, all clear at first.
class CWizardPage4 : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizardPage4(QWidget* pParent = nullptr);
    CDirectory GetRights() const;

private:
    QCheckBox* m_pRightChecks[GRANT_RIGHT_COUNT];
};

class CWizardFinish : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizardFinish(QWidget* pParent = nullptr);
};

// The new-account wizard ("New Account Wizard"). It only collects and
// checks; the caller applies the result (ApplyWizardResult) to its own list
// of accounts after Finish. Cancel on any page changes nothing.
class CWizardSheet : public QWizard
{
    Q_OBJECT
public:
    explicit CWizardSheet(QWidget* pParent = nullptr);

    // After Finish: the collected account, waiting (without freezing the
    // window) for the password's verifier if it is not ready yet.
    SWizardResult TakeResult() const;

    CWizardPage1* m_pPage1;
    CWizardPage2* m_pPage2;
    CWizardPage3* m_pPage3;
    CWizardPage4* m_pPage4;
    CWizardFinish* m_pFinish;
};
