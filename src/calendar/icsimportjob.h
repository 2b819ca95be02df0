#pragma once

#include "calendar/icsimport.h"
#include "store/connection.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>

// Reads an ICS file and applies its plan on a thread of its own, so that a large calendar
// holds neither the windows nor the bells: the apply writes over a connection the worker
// opens itself to the same store, in one transaction. Every outcome is signalled on the
// owner's thread. One step at a time; destroying the job abandons an apply that still runs
// (it rolls back, nothing is written) and waits for its thread.
namespace calendar
{
class IcsImportJob : public QObject
{
    Q_OBJECT
public:
    explicit IcsImportJob(QObject *parent = nullptr);
    ~IcsImportJob() override;

    // A step started and not yet signalled.
    bool busy() const { return m_busy; }
    // Reads `path` (readIcsFile); planRead follows. False, and nothing started, while busy.
    bool read(const QString &path);
    // Writes `plan` (apply) into the store `store` describes; progress, then applied or failed.
    // False, and nothing started, while busy.
    bool apply(const ConnectionSpec &store, const IcsPlan &plan);

signals:
    void planRead(const calendar::IcsPlan &plan);
    // At most about a hundred times an apply.
    void progress(int done, int total);
    void applied(const calendar::IcsResult &result);
    // The store could not be opened or refused the writes: nothing was written.
    void failed(const QString &message);

private:
    bool start(std::function<void()> work);
    // Runs `signal` on the owner's thread once the worker has handed it over.
    void deliver(std::function<void()> signal, bool last);

    std::thread m_thread;
    bool m_busy = false;
    std::atomic<bool> m_abandon{false};
};
} // namespace calendar
