#pragma once
#include <QAbstractListModel>
#include <QListView>
#include <QRgb>
#include <QString>

#include <deque>
#include <span>
#include <utility>

// The lines of a colour list: text and text colour per entry.
class CColorLineModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int nRole) const override;

    // Appends the lines as new last entries.
    void Append(std::span<const std::pair<QString, QRgb>> lines);
    // Drops the oldest entries.
    void RemoveFirst(int nCount);
    void Clear();

private:
    std::deque<std::pair<QString, QRgb>> m_Lines;
};

// A single-selection list of coloured text lines, one line per entry, all of
// one height; no horizontal scrolling, so a line wider than the list is cut
// at the right edge. A selected line is drawn in the highlight colours, a
// disabled list in grey, every other line in its own colour.
class CColorListBox : public QListView
{
    Q_OBJECT
public:
    explicit CColorListBox(QWidget* pParent = nullptr);

    // Appends many lines at once (one update of the view).
    void AddColoredStrings(std::span<const std::pair<QString, QRgb>> lines);
    // Drops the oldest lines; the part of the list in view stays in view.
    void RemoveOldest(int nCount);
    void ResetContent();

    int GetCount() const;
    QString GetText(int nIndex) const;
    QRgb GetItemColour(int nIndex) const;

private:
    CColorLineModel m_Model;
};
