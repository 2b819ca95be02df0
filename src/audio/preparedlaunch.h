#pragma once

#include "audio/audiolibrary.h"

#include <QString>
#include <cstdint>

// A launch known ahead, on one output. The entry `entryId` is due to play the single file
// `path` from a boundary `msToStart` milliseconds from now: the file is opened and decoded now
// and set to start on the boundary's sample, cutting what plays on the same output there. The
// launch itself is made as always; when it claims the entry (claim) and opens the same,
// unchanged file (take), it plays this stream instead of opening another. The same entry, file
// and time prepared again keeps what is there; anything else replaces it. A file that cannot be
// opened now leaves nothing prepared: the launch opens it itself, with the usual messages.
// A launch this PC may not ring (it stands by for another of its group) is prepared held
// (`armed` false): opened and decoded, silent, set to start by nothing. Prepared again armed
// (a takeover before the launch), the same stream is set to its boundary; a launch that takes
// it held plays it at once, without opening the file then.
class PreparedLaunch
{
public:
    explicit PreparedLaunch(AudioLibrary &library, OutputId output = kDefaultOutput);
    ~PreparedLaunch();
    PreparedLaunch(const PreparedLaunch &) = delete;
    PreparedLaunch &operator=(const PreparedLaunch &) = delete;

    // `volume` 0..1 is the stream's; `usable` false (no audio device) prepares nothing. A
    // stream prepared armed and prepared again held is dropped and opened again held: it no
    // longer starts by itself.
    void prepare(const QString &entryId, const QString &path, int msToStart, float volume,
                 bool usable = true, bool armed = true);
    // The launch of `entryId` is under way: its prepared stream may be taken by the next open.
    void claim(const QString &entryId);
    // Frees a prepared stream that no launch took, silently.
    void drop();
    // The prepared stream when the launch under way may play it for `path`; 0 otherwise (and
    // a claimed one that does not fit is dropped). The caller owns what it takes.
    StreamHandle take(const QString &path);
    void setVolume(float volume);
    // What the prepared stream is to the others on its output, and whether its start cuts them
    // (as it always did) or leaves them to step aside (ducking). For the next prepare.
    void setPriority(SoundPriority priority) { m_priority = priority; }
    void setCutsOthers(bool cut) { m_cutOthers = cut; }

    StreamHandle handle() const { return m_handle; }
    const QString &entryId() const { return m_entryId; }
    // The steady clock (ns) the prepared stream starts at; 0 if none.
    int64_t startNs() const { return m_handle ? m_startNs : 0; }
    // Whether the prepared stream is set to start on its boundary (false: held, or none).
    bool armed() const { return m_handle && m_armed; }

private:
    // What identifies the file a prepared stream was opened from: a file replaced or rewritten
    // since is opened again.
    struct FileIdentity {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const FileIdentity &o) const
        {
            return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
                   mtimeNs == o.mtimeNs;
        }
    };
    static FileIdentity identityOf(const QString &path);

    AudioLibrary &m_library;
    OutputId m_output;
    StreamHandle m_handle = 0;
    QString m_entryId;
    QString m_path;
    FileIdentity m_file;
    int64_t m_startNs = 0;
    bool m_claimed = false;
    SoundPriority m_priority = SoundPriority::Music;
    bool m_cutOthers = true;
    bool m_armed = true; // set to start on its boundary; false: held, silent
};
