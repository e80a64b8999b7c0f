#include "admin/PasswordVerifier.h"

#include "accounts/User.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

QFuture<std::string> StartPasswordVerifier(const std::string& strPlain)
{
    if (strPlain.empty())
        return QtFuture::makeReadyFuture(std::string());
    auto pPromise = std::make_shared<QPromise<std::string>>();
    QFuture<std::string> future = pPromise->future();
    pPromise->start();
    QThreadPool::globalInstance()->start([pPromise, strPlain] {
        CUser user;
        user.SetPassword(strPlain); // on failure it stores a value no password satisfies
        pPromise->addResult(user.m_strPassword);
        pPromise->finish();
    });
    return future;
}

std::string WaitForPasswordVerifier(const QFuture<std::string>& future)
{
    if (!future.isFinished()) {
        QFutureWatcher<std::string> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!future.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
    }
    return future.result();
}
