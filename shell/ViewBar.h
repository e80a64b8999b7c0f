#pragma once
#include <QListWidget>

// The vertical bar of view icons at the left of the main window: one column
// of 32x32 icons with white text on light blue. A click shows the view of
// the selected item; Down and Up step to the next and previous view (not
// past either end), Page Down and Page Up (and End and Home) jump to the
// last and the first.
// The keys move the selection with them and do nothing while no item is
// selected. Switching views elsewhere (menus, caption) leaves the selection
// where it is.
class CViewBar : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int ICON_SIZE = 32;
    static constexpr int ITEM_HEIGHT = 64;

    explicit CViewBar(QWidget* pParent = nullptr);

    void AddView(const QIcon& icon, const QString& strText);
    int GetSelectedView() const;

signals:
    void ViewRequested(int nView);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void UpdateGrid();
};
