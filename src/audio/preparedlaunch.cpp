/*
 * Keeps at most one stream opened ahead of its launch and hands it over when the launch comes.
 * prepare() opens the file and sets its start, or re-times the stream already held; claim() marks
 * it for the entry being launched, and only then does take() give it up, after checking the file
 * again. A nonzero m_handle means this object owns the stream, until take() passes it on or drop()
 * frees it.
 */
#include "audio/preparedlaunch.h"

#include "base/textrules.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace
{
// A prepared start this close to the one asked for is the same start: the clock is read to
// the millisecond.
constexpr int64_t kSameStartNs = 2000000;

bool isBlankPath(const QString &path)
{
    return std::all_of(path.begin(), path.end(), isBlankOrControl);
}
} // namespace

PreparedLaunch::PreparedLaunch(AudioLibrary &library, OutputId output)
    : m_library(library), m_output(output)
{
}

PreparedLaunch::~PreparedLaunch()
{
    drop();
}

PreparedLaunch::FileIdentity PreparedLaunch::identityOf(const QString &path)
{
    FileIdentity id;
    struct stat st {
    };
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return id;
    id.exists = true;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

void PreparedLaunch::prepare(const QString &entryId, const QString &path, int msToStart,
                             float volume, bool usable, bool armed)
{
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, past 32 bits. A negative wait
    // counts as now.
    const int64_t startNs = m_library.steadyNs() + int64_t(std::max(msToStart, 0)) * 1000000;
    const FileIdentity file = identityOf(path);
    if (m_handle && m_entryId == entryId && m_path == path && m_file == file) {
        if (!armed && !m_armed)
            return;
        // Prepared for 5000 ms and asked again one second later for 3999, the starts differ by
        // about 1 ms and nothing changes; for 3990 the 10 ms go through ChannelPlayAt.
        if (armed && m_armed && std::abs(m_startNs - startNs) <= kSameStartNs)
            return;
        // Held until now, or the clock was set meanwhile: the same stream, for the new time.
        if (armed && !m_armed)
            m_library.wakeForLaunch(startNs);
        if (armed && m_library.ChannelPlayAt(m_handle, startNs, m_cutOthers)) {
            m_startNs = startNs;
            m_armed = true;
            return;
        }
    }
    drop();
    if (!m_library.startsAhead() || !file.exists || isBlankPath(path) || !usable)
        return;
    if (armed)
        m_library.wakeForLaunch(startNs);
    const StreamHandle h = m_library.StreamCreateFileOn(path, m_output);
    if (h < 45)
        return;
    m_library.ChannelSetVolume(h, volume);
    m_library.ChannelSetPriority(h, m_priority);
    // Volume and priority are set first, so the stream already has them when its start comes.
    if (armed && !m_library.ChannelPlayAt(h, startNs, m_cutOthers)) {
        m_library.StreamFree(h);
        return;
    }
    m_handle = h;
    m_entryId = entryId;
    m_path = path;
    m_file = file;
    m_startNs = startNs;
    m_claimed = false;
    m_armed = armed;
}

void PreparedLaunch::claim(const QString &entryId)
{
    // Claiming another entry withdraws an earlier claim.
    m_claimed = m_handle && m_entryId == entryId;
}

void PreparedLaunch::drop()
{
    // m_file, m_startNs and m_armed keep their old values here; they are read only once m_handle
    // is known to be nonzero.
    if (!m_handle)
        return;
    m_library.StreamFree(m_handle);
    m_handle = 0;
    m_entryId.clear();
    m_path.clear();
    m_claimed = false;
}

StreamHandle PreparedLaunch::take(const QString &path)
{
    if (!m_handle || !m_claimed)
        return 0;
    if (m_path != path || !(identityOf(path) == m_file)) {
        drop(); // replaced or rewritten since: opened again by the caller, as always
        return 0;
    }
    // Forgotten without StreamFree, so a later drop() cannot free what the caller now owns.
    const StreamHandle h = m_handle;
    m_handle = 0;
    m_entryId.clear();
    m_path.clear();
    m_claimed = false;
    return h;
}

void PreparedLaunch::setVolume(float volume)
{
    if (m_handle)
        m_library.ChannelSetVolume(m_handle, volume);
}
