#pragma once
#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>

inline constexpr int IDC_CREDITS = 1046;

// The about box's animated panel: stars flying towards the viewer, and over
// them credit lines scrolling upwards in perspective, narrowing towards the
// top and fading out there. Every frame is composed off screen on a 75 ms
// timer and copied to the screen when painted.
class CCreditsCtrl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int STAR_COUNT = 100;
    static constexpr int STAR_SPEED = 20;
    // Across, in the panel's coordinates.
    static constexpr int STAR_SIZE = 3;
    static constexpr int FRAME_INTERVAL_MS = 75;
    // The step before calibration, and the least one after it: a machine
    // that composes a frame in under 25 ms would otherwise get a step of 0
    // and the credits would never rise.
    static constexpr int MIN_SCROLL_STEP = 2;

    CCreditsCtrl(const QString& strAppName, const QString& strVersion, QWidget* pParent = nullptr);

    // Places the stars, starts the credits below the bottom edge, calibrates
    // the scroll step and starts the timer. Called once the panel has its
    // size.
    void Attach();

    const QStringList& GetCreditLines() const { return m_CreditLines; }
    // The width of the widest credit line in the panel's font.
    int GetWidestLine() const;
    int GetScrollPosition() const { return m_nScrollPos; }
    int GetScrollStep() const { return m_nScrollStep; }
    bool IsAnimating() const { return m_Timer.isActive(); }
    // One frame, as a timer tick composes it.
    void ComposeFrame();
    // The last frame, in the screen's pixels (its device pixel ratio is the
    // panel's).
    const QImage& GetBackBuffer() const { return m_BackBuffer; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;

private:
    struct SStar
    {
        int32_t x;
        int32_t y;
        int32_t z;
    };

    // The back buffer and the text surface, the size of the panel at the
    // screen's pixel ratio; made again only when either has changed.
    void MakeSurfaces();
    void DrawStars();
    void DrawText();
    void StretchTextInPerspective();

    QStringList m_CreditLines;
    int32_t m_nScrollPos = 0;
    int32_t m_nScrollStep = MIN_SCROLL_STEP;
    std::array<SStar, STAR_COUNT> m_Stars{};
    QFont m_Font;
    QImage m_BackBuffer;
    QImage m_TextSurface;
    QBasicTimer m_Timer;
};
