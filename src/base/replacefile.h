#pragma once

#include <QByteArray>
#include <QString>

// Who may read the file that replaceFile leaves behind.
enum class FileAccess {
    KeepOld,  // the old file's permissions; a new file gets what the umask leaves of 0666
    OwnerOnly // 0600 whatever the old file or the umask said (a file holding a secret)
};

// Replaces the file at `path` by `bytes` so that a reader sees either the old file or the new
// one, never a part: a temporary file "<path>.<random>.tmp" in the same directory is written,
// flushed to disk and renamed over the old one, with the permissions `access` names; a
// symbolic link stays a link and the file it points to is replaced. False, with the old file
// as it was, when the file is read-only or any step fails (a full disk, a refused directory).
bool replaceFile(const QString &path, const QByteArray &bytes,
                 FileAccess access = FileAccess::KeepOld);
