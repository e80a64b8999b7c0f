#include "views/FilterPage.h"

// Placeholder until the security page is built.
CFilterPage::CFilterPage(CServerEngine& engine, QWidget* pParent)
    : CResizableDialog(IDD_FILTER_PAGE, pParent), m_Engine(engine)
{
    setWindowFlags(Qt::Widget);
}

CFilterPage::~CFilterPage() = default;

void CFilterPage::AddToBlockList(const QString&)
{
}
