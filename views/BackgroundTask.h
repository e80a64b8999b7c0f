#pragma once
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

// Runs work on a thread of the pool and hands its result to done on the
// context's thread (the GUI thread). When the context is gone by then, done
// is never called; the work itself touches nothing of the context, so it
// may go on to its end meanwhile.
template <typename TResult>
void RunInBackground(QObject* pContext, std::function<TResult()> work, std::function<void(TResult)> done)
{
    auto* pWatcher = new QFutureWatcher<TResult>(pContext);
    auto pPromise = std::make_shared<QPromise<TResult>>();
    QObject::connect(pWatcher, &QFutureWatcherBase::finished, pContext, [pWatcher, done = std::move(done)] {
        pWatcher->deleteLater();
        if (pWatcher->future().resultCount() > 0)
            done(pWatcher->result());
    });
    pWatcher->setFuture(pPromise->future());
    QThreadPool::globalInstance()->start([pPromise, work = std::move(work)] {
        pPromise->start();
        pPromise->addResult(work());
        pPromise->finish();
    });
}
