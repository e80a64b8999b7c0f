#pragma once
#include "admin/ControlId.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Dialogs run modally (exec) block the test's own code, so what a user
// would do in them is scheduled beforehand: the action runs as soon as a
// modal dialog of that type is the active one. A dialog that never shows
// within the time limit leaves *pbRan false; whatever modal dialog is open
// then is rejected, so no test hangs.
template <typename TDialog>
std::shared_ptr<bool> OnNextModal(std::function<void(TDialog*)> action, int nTimeLimitMs = 20000)
{
    auto pbRan = std::make_shared<bool>(false);
    auto* pTimer = new QTimer(qApp);
    auto pClock = std::make_shared<QElapsedTimer>();
    pClock->start();
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [=] {
        QWidget* pModal = QApplication::activeModalWidget();
        if (auto* pDialog = qobject_cast<TDialog*>(pModal); pDialog && pDialog->isVisible()) {
            pTimer->stop();
            pTimer->deleteLater();
            *pbRan = true;
            action(pDialog);
        } else if (pClock->elapsed() > nTimeLimitMs) {
            pTimer->stop();
            pTimer->deleteLater();
            if (auto* pOpen = qobject_cast<QDialog*>(pModal))
                pOpen->reject();
        }
    });
    pTimer->start(5);
    return pbRan;
}

// What the next message box said; it is closed with its default button.
struct SMessageSeen
{
    bool m_bShown = false;
    QString m_strCaption;
    QString m_strText;
    QMessageBox::Icon m_nIcon = QMessageBox::NoIcon;
};

// Closes a message box as its first button (or, without buttons, OK) does.
inline void AnswerWithFirstButton(QMessageBox* pBox)
{
    const QList<QAbstractButton*> buttons = pBox->buttons();
    if (buttons.isEmpty())
        pBox->accept();
    else
        buttons.first()->click();
}

inline std::shared_ptr<SMessageSeen> ExpectMessage()
{
    auto pSeen = std::make_shared<SMessageSeen>();
    OnNextModal<QMessageBox>([pSeen](QMessageBox* pBox) {
        pSeen->m_bShown = true;
        pSeen->m_strCaption = pBox->windowTitle();
        pSeen->m_strText = pBox->text();
        pSeen->m_nIcon = pBox->icon();
        AnswerWithFirstButton(pBox);
    });
    return pSeen;
}

template <typename TControl> TControl* Control(const QWidget* pParent, int nId)
{
    return pParent->findChild<TControl*>(ControlName(nId));
}
