#pragma once

class QTreeWidget;

// The narrowest a list column gets, so that none vanishes altogether.
inline constexpr int MIN_LIST_COLUMN_WIDTH = 10;

// Each column of the list as wide as its widest entry or its heading, and at
// least MIN_LIST_COLUMN_WIDTH.
void FitColumnsToContents(QTreeWidget* pList);
