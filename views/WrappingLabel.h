#pragma once
#include <QLabel>

// A label whose text wraps, and which asks its layout for the height of its
// wrapped lines at the width it has (layouts inside a tab widget never ask
// for a height at a width), at least nMinimumLines lines of it.
class CWrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CWrappingLabel(QWidget* pParent = nullptr, int nMinimumLines = 0);

    void SetWrappedText(const QString& strText);

protected:
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void FitHeight();

    int m_nMinimumLines;
};
