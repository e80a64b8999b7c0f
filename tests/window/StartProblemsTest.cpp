// What the window says at its start about its settings file and its data
// files: each problem once, in a message box; the values named keep their
// defaults, and data files that cannot be used are left as they are.
#include "accounts/AccountStore.h"
#include "tests/window/WindowHarness.h"
#include "views/SettingsPage.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <fstream>

class StartProblemsTest : public QObject
{
    Q_OBJECT
private slots:
    void SettingsMistakesAreShownOnceAndKeepTheirDefaults();
    void UnusableDataFilesAreShownOnceAndLeftAlone();
    void AGoodStartShowsNothing();
    void TheProblemBoxShowsTheLinesAsTheyAre();
};

namespace {
// Lets the queued start-up work run.
void Settle()
{
    WaitUntil([] { return false; }, 200);
}
} // namespace

void StartProblemsTest::SettingsMistakesAreShownOnceAndKeepTheirDefaults()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("MaxUsers", std::string("lots"));
    harness.Settings().WriteValue("Timeot", 7);
    harness.Settings().WriteValue("StartInTray", std::string("maybe"));
    harness.Settings().WriteValue("AppName", std::string("Harbour FTP"));
    harness.Start();
    Settle();
    QCOMPARE(harness.Reports().size(), size_t{1});
    const QString strReport = QString::fromStdString(harness.Reports()[0]);
    const QString strFile = QString::fromStdString(harness.SettingsFile());
    QVERIFY2(strReport.startsWith(QStringLiteral("Some settings in %1 cannot be used").arg(strFile)),
             qPrintable(strReport));
    // The store writes its keys in order: AppName, MaxUsers, Port, StartInTray, Timeot.
    QVERIFY2(strReport.contains(strFile + ":3: MaxUsers=lots is not a whole number (MaxUsers: 0 or more)"),
             qPrintable(strReport));
    QVERIFY2(strReport.contains(strFile + ":5: StartInTray=maybe is not a switch"), qPrintable(strReport));
    QVERIFY2(strReport.contains(strFile + ":6: unknown setting Timeot (did you mean Timeout?)"), qPrintable(strReport));

    const CAppSettings& fields = harness.Window().GetSettingsPage()->GetFields();
    QCOMPARE(fields.m_nMaxUsers, 10);
    QCOMPARE(fields.m_bStartInTray, false);
    QCOMPARE(fields.m_strAppName, std::string("Harbour FTP"));
    QVERIFY(harness.Window().isVisible());
    QVERIFY(harness.Shutdown());
    QCOMPARE(harness.Reports().size(), size_t{1});
}

void StartProblemsTest::UnusableDataFilesAreShownOnceAndLeftAlone()
{
    CWindowHarness harness;
    const std::string strDamaged("\x27Quorix Software Solutions - StoreObject\x05"
                                 "alice",
                                 45);
    {
        std::ofstream file(harness.Folder() / "users.dat", std::ios::binary);
        file << strDamaged;
    }
    harness.Start();
    Settle();
    QCOMPARE(harness.Reports().size(), size_t{1});
    const QString strReport = QString::fromStdString(harness.Reports()[0]);
    QVERIFY2(strReport.contains(QString::fromStdString(harness.Folder() / "users.dat") +
                                " is damaged (it ends inside a record)"),
             qPrintable(strReport));
    QVERIFY2(strReport.contains("these files are not written until you change the accounts"), qPrintable(strReport));
    std::vector<CUser> users;
    harness.Engine().GetAccountStore().CopyUsers(users);
    QVERIFY(users.empty());
    QVERIFY(harness.Shutdown());
    QCOMPARE(harness.Folder().ReadFile("users.dat"), strDamaged);
}

void StartProblemsTest::AGoodStartShowsNothing()
{
    CWindowHarness harness;
    harness.Start();
    Settle();
    QVERIFY(harness.Reports().empty());
    QVERIFY(harness.Shutdown());
}

// The box of the real program: plain text (a path with "<" stays as it is),
// a warning, the product's name as caption. Closed by the test.
void StartProblemsTest::TheProblemBoxShowsTheLinesAsTheyAre()
{
    CWindowHarness harness;
    harness.Settings().WriteValue("Port", std::string("<b>21</b>"));
    SAppOptions options;
    options.m_strSettingsFile = harness.SettingsFile();
    options.m_strProgramFolder = harness.Folder().Path();
    options.m_IsTrayAvailable = [] { return false; };
    options.m_bWatchSignals = false;
    CServerApp app(options);
    CServerEngine engine(harness.Folder().Path());
    QString strShown, strCaption;
    Qt::TextFormat eFormat = Qt::AutoText;
    QMessageBox::Icon eIcon = QMessageBox::NoIcon;
    QTimer::singleShot(100, [&] {
        WaitUntil([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; });
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            strShown = pBox->text();
            strCaption = pBox->windowTitle();
            eFormat = pBox->textFormat();
            eIcon = pBox->icon();
            if (const char* szFolder = std::getenv("QUORIX_SCREENSHOTS"))
                pBox->grab().save(QString::fromUtf8(szFolder) + "/start-problems-box.png");
            pBox->accept();
        }
    });
    app.InitInstance(engine);
    QVERIFY(WaitUntil([&] { return !strShown.isEmpty(); }));
    QVERIFY2(strShown.contains("Port=<b>21</b> is not a whole number (Port: 0 to 65535)"), qPrintable(strShown));
    QCOMPARE(strCaption, QStringLiteral("Quorix FTP Server"));
    QCOMPARE(eFormat, Qt::PlainText);
    QCOMPARE(eIcon, QMessageBox::Warning);
    app.OnShutdownServer();
    QVERIFY(WaitUntil([&] { return app.IsMainWindowEnded(); }, 30000));
    app.DestroyMainWindow();
}

QTEST_MAIN(StartProblemsTest)
#include "StartProblemsTest.moc"
