#pragma once
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// The caption above the view area: the name of the shown view in bold white
// on grey, followed by a small triangle. The name and triangle form a hot
// rectangle that lights up (raised frame) under the mouse, sinks while the
// button is held, and opens the view menu when the button is released inside
// it after being pressed inside it.
class CViewCaption : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CAPTION_HEIGHT = 26;

    explicit CViewCaption(QWidget* pParent = nullptr);

    void SetText(const QString& strText);
    QString GetText() const { return m_strText; }
    QRect GetHotRect() const { return m_rcHot; }
    bool IsHot() const { return m_bHot; }
    bool IsPressed() const { return m_bPressed; }

    QSize sizeHint() const override;

    // Opens the view menu as a release in the hot rectangle does; assistive
    // tools press the caption through this.
    void OpenMenu();

signals:
    // The drop-down view menu is to open at this point (screen coordinates).
    void MenuRequested(const QPoint& ptScreen);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void ComputeHotRect();
    void SetHot(bool bHot);

    QString m_strText;
    QFont m_Font;
    QRect m_rcHot;
    bool m_bHot = false;
    bool m_bPressed = false;
};
