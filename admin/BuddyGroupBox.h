#pragma once
#include <QGroupBox>
#include <QPointer>

// A group frame drawn around sibling controls (the resizable dialogs place
// every control directly on the dialog). Its title's mnemonic moves the
// focus to the buddy control, as a label's would, and the buddy takes the
// title as its accessible name.
class CBuddyGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    CBuddyGroupBox(const QString& strTitle, QWidget* pParent);

    void SetBuddy(QWidget* pBuddy);

protected:
    bool event(QEvent* pEvent) override;

private:
    QPointer<QWidget> m_pBuddy;
};
