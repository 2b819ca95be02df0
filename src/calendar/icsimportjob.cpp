/*
 * Runs the reading and the writing of an ICS import on a worker thread, one step at a time, and
 * hands the outcome back as signals. start() refuses a step while another is busy, and deliver()
 * queues each result to the job object, which is also where `m_busy` is cleared.
 */
#include "calendar/icsimportjob.h"

#include "base/queuedcall.h"
#include "store/storeerror.h"

#include <QMetaObject>

calendar::IcsImportJob::IcsImportJob(QObject *parent) : QObject(parent) {}

calendar::IcsImportJob::~IcsImportJob()
{
    // Set before join(): a running apply sees it at its next date and gives up, while a read is
    // waited for to its end.
    m_abandon = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool calendar::IcsImportJob::start(std::function<void()> work)
{
    if (m_busy)
        return false;
    // The last step's thread has handed over its outcome and is ending, if not gone already.
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    // Needs the join above: assigning to a std::thread that is still joinable ends the program.
    m_thread = std::thread(std::move(work));
    return true;
}

void calendar::IcsImportJob::deliver(std::function<void()> signal, bool last)
{
    // Queued to this object: dropped unrun when the job is destroyed first.
    queueCall(this, [this, signal = std::move(signal), last] {
        // Cleared before the signal, so a slot may start the next step at once.
        if (last)
            m_busy = false;
        signal();
    });
}

bool calendar::IcsImportJob::read(const QString &path)
{
    return start([this, path] {
        const IcsPlan plan = readIcsFile(path);
        deliver([this, plan] { emit planRead(plan); }, true);
    });
}

bool calendar::IcsImportJob::apply(const ConnectionSpec &store, const IcsPlan &plan)
{
    return start([this, store, plan] {
        QString error;
        IcsResult result;
        {
            // Opened on the worker thread, as Qt ties a connection to the thread that made it; the
            // block ends its life before the outcome is sent.
            WorkerConnection connection(store);
            if (!connection.isOpen()) {
                error = connection.error();
            } else {
                int shown = -1;
                try {
                    result = calendar::apply(
                        connection.database(), plan, [this, &shown](int done, int total) {
                            // Whole percents only: the window needs no more.
                            const int percent = int(qint64(done) * 100 / qMax(1, total));
                            // With 300 dates, dates 1 and 2 give 0 and date 3 gives 1, so signals
                            // go out at 1, 3, 6 and so on.
                            if (percent != shown) {
                                shown = percent;
                                deliver([this, done, total] { emit progress(done, total); }, false);
                            }
                            return !m_abandon.load();
                        });
                } catch (const StoreError &e) {
                    error = e.message();
                }
            }
        }
        if (error.isEmpty())
            deliver([this, result] { emit applied(result); }, true);
        else
            deliver([this, error] { emit failed(error); }, true);
    });
}
