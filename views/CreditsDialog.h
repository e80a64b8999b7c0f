#pragma once
#include <QDialog>
#include <QString>

class CCreditsCtrl;

inline constexpr int IDD_CREDITS_DIALOG = 149;

// The about box: a modal dialog whose whole area is the credits panel.
// Escape, Enter or the close box end it.
class CCreditsDialog : public QDialog
{
    Q_OBJECT
public:
    // The size of the panel.
    static constexpr int CREDITS_WIDTH = 420;
    static constexpr int CREDITS_HEIGHT = 320;
    static constexpr int CREDITS_MARGIN = 24;

    CCreditsDialog(const QString& strAppName, QWidget* pParent = nullptr);

    CCreditsCtrl* GetCredits() const { return m_pCredits; }

    // The version line of the credits.
    static QString VersionText();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    CCreditsCtrl* m_pCredits;
};
