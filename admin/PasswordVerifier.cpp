#include "admin/PasswordVerifier.h"

#include "accounts/User.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

// Each verifier takes its own block of memory while it is made; two at a
// time keep an administrator who edits many accounts in quick succession
// from holding many such blocks at once. The pool goes with the
// application, after its last job.
QThreadPool& VerifierPool()
{
    static QPointer<QThreadPool> pPool;
    if (!pPool) {
        pPool = new QThreadPool(QCoreApplication::instance());
        pPool->setMaxThreadCount(2);
    }
    return *pPool;
}

} // namespace

QFuture<std::string> StartPasswordVerifier(const std::string& strPlain)
{
    if (strPlain.empty())
        return QtFuture::makeReadyFuture(std::string());
    auto pPromise = std::make_shared<QPromise<std::string>>();
    QFuture<std::string> future = pPromise->future();
    pPromise->start();
    VerifierPool().start([pPromise, strPlain] {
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
