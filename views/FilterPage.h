#pragma once
#include "admin/ResizableDialog.h"

#include <QString>

class CServerEngine;

inline constexpr int IDD_FILTER_PAGE = 156;

// The "Security" view: the block and allow lists and the block-all switch.
class CFilterPage : public CResizableDialog
{
    Q_OBJECT
public:
    CFilterPage(CServerEngine& engine, QWidget* pParent = nullptr);
    ~CFilterPage() override;

    // Adds the address to the block list unless an entry equal to it
    // (ignoring letter case) is there already.
    void AddToBlockList(const QString& strAddress);

private:
    CServerEngine& m_Engine;
};
