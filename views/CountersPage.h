#pragma once
#include "admin/ResizableDialog.h"

#include <QString>

#include <cstdint>

class CThroughputChart;
class QTreeWidget;

inline constexpr int IDD_COUNTERS_PAGE = 206;
inline constexpr int IDC_COUNTERS_LIST = 1062;

// The "Statistics" view: the engine's eight counters as a two-column table,
// and below it the chart of the last ten minutes' traffic. The page counts
// nothing itself; the main window writes each report and each sample in.
class CCountersPage : public CResizableDialog
{
    Q_OBJECT
public:
    // Rows 0-5 are counts, 6 and 7 the byte totals in kilobyte text.
    static constexpr int ROW_COUNT = 8;
    static constexpr int ROW_KILOBYTES_RECEIVED = 6;
    static constexpr int ROW_KILOBYTES_SENT = 7;

    explicit CCountersPage(QWidget* pParent = nullptr);

    void SetCounter(int nRow, int64_t nValue);
    void SetCounterText(int nRow, const QString& strText);
    QString GetCounterText(int nRow) const;

    QTreeWidget* GetList() const { return m_pList; }
    CThroughputChart* GetChart() const { return m_pChart; }

protected:
    std::span<const SAnchor> GetAnchorTable() const override;

private:
    QTreeWidget* m_pList;
    CThroughputChart* m_pChart;
};
