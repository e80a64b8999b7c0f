#include "admin/ControlId.h"
#include "admin/ResizableDialog.h"
#include "tests/admin/ControlNumbers.h"

#include <QLabel>
#include <QSizeGrip>
#include <QTest>

namespace {
// A dialog of 400x300 with one control per anchor case, each at a known
// place, and one table entry without a control.
constexpr SAnchor TEST_ANCHORS[] = {
    {101, ANCHOR_STRETCH_H},
    {102, ANCHOR_STRETCH_V},
    {103, ANCHOR_MOVE_H},
    {104, ANCHOR_MOVE_V},
    {105, ANCHOR_MOVE_H | ANCHOR_STRETCH_H},
    {106, ANCHOR_MOVE_H | ANCHOR_MOVE_V},
    {107, ANCHOR_STRETCH_H | ANCHOR_STRETCH_V},
    {999, ANCHOR_STRETCH_H}, // no such control
};
const QRect INITIAL_RECT(20, 30, 50, 40);

class CTestDialog : public CResizableDialog
{
public:
    explicit CTestDialog(bool bGrip, bool bMinimum, QWidget* pParent = nullptr) : CResizableDialog(1, pParent)
    {
        resize(400, 300);
        for (int nId = 100; nId <= 107; ++nId)
            WithControlId(new QLabel(this), nId)->setGeometry(INITIAL_RECT);
        InitResizing(bGrip, bMinimum);
    }

    QRect RectOf(int nId) const { return FindControl(this, nId)->geometry(); }

protected:
    std::span<const SAnchor> GetAnchorTable() const override { return TEST_ANCHORS; }
};
} // namespace

class ResizableDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void AnchorsFollowTheGrowth_data();
    void AnchorsFollowTheGrowth();
    void RepeatedResizingDoesNotDrift();
    void MinimumSizeIsTheInitialSize();
    void GripSitsInTheCornerAndHidesWhenMaximised();
    void EmbeddedPageIgnoresEscape();
};

void ResizableDialogTest::AnchorsFollowTheGrowth_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("expected");
    // The dialog grows by 60 x 40.
    QTest::newRow("no anchor stays") << 100 << INITIAL_RECT;
    QTest::newRow("stretch horizontally") << 101 << QRect(20, 30, 110, 40);
    QTest::newRow("stretch vertically") << 102 << QRect(20, 30, 50, 80);
    QTest::newRow("move horizontally") << 103 << QRect(80, 30, 50, 40);
    QTest::newRow("move vertically") << 104 << QRect(20, 70, 50, 40);
    QTest::newRow("move wins over stretch") << 105 << QRect(80, 30, 50, 40);
    QTest::newRow("move both ways") << 106 << QRect(80, 70, 50, 40);
    QTest::newRow("stretch both ways") << 107 << QRect(20, 30, 110, 80);
}

void ResizableDialogTest::AnchorsFollowTheGrowth()
{
    QFETCH(int, id);
    QFETCH(QRect, expected);
    CTestDialog dialog(false, false);
    dialog.show();
    dialog.resize(460, 340);
    QCOMPARE(dialog.RectOf(id), expected);
}

void ResizableDialogTest::RepeatedResizingDoesNotDrift()
{
    CTestDialog dialog(false, false);
    dialog.show();
    for (int n = 0; n < 50; ++n) {
        dialog.resize(400 + (n * 37) % 301, 300 + (n * 53) % 211);
        dialog.resize(437 + n % 3, 301);
    }
    dialog.resize(400, 300);
    for (int nId = 100; nId <= 107; ++nId)
        QCOMPARE(dialog.RectOf(nId), INITIAL_RECT);
}

void ResizableDialogTest::MinimumSizeIsTheInitialSize()
{
    CTestDialog withMinimum(false, true);
    QCOMPARE(withMinimum.minimumSize(), QSize(400, 300));
    withMinimum.show();
    withMinimum.resize(200, 100);
    QCOMPARE(withMinimum.size(), QSize(400, 300));

    CTestDialog withoutMinimum(false, false);
    QCOMPARE(withoutMinimum.minimumSize(), QSize(0, 0));
}

void ResizableDialogTest::GripSitsInTheCornerAndHidesWhenMaximised()
{
    CTestDialog dialog(true, true);
    auto* pGrip = qobject_cast<QSizeGrip*>(FindControl(&dialog, Ids::IDC_SIZE_GRIP));
    QVERIFY(pGrip != nullptr);
    QVERIFY(dialog.HasSizeGrip());
    dialog.show();
    QCOMPARE(pGrip->geometry().bottomRight(), QPoint(399, 299));
    dialog.resize(500, 350);
    QCOMPARE(pGrip->geometry().bottomRight(), QPoint(499, 349));

    dialog.showMaximized();
    QTRY_VERIFY(dialog.isMaximized());
    QVERIFY(!pGrip->isVisible());
    dialog.showNormal();
    QTRY_VERIFY(!dialog.isMaximized());
    QVERIFY(pGrip->isVisible());

    CTestDialog withoutGrip(false, false);
    QVERIFY(FindControl(&withoutGrip, Ids::IDC_SIZE_GRIP) == nullptr);
}

void ResizableDialogTest::EmbeddedPageIgnoresEscape()
{
    QWidget window;
    auto* pPage = new CTestDialog(false, false, &window);
    pPage->setWindowFlags(Qt::Widget);
    window.show();
    pPage->show();
    QTest::keyClick(pPage, Qt::Key_Escape);
    QVERIFY(pPage->isVisible());

    CTestDialog dialog(false, false);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(ResizableDialogTest)
#include "ResizableDialogTest.moc"
