#pragma once

#include <QString>

class TDM;

// Writes a change made on this PC's own screen or command line to the record of changes (操作记录):
// who is 本机, from where this PC's site on a shared store, otherwise `origin`. A record that
// cannot be written leaves the change itself as it was made. UI thread, on the store's connection.
namespace changenotes
{
inline const QString kWindow = QStringLiteral("本机窗口");
inline const QString kCommandLine = QStringLiteral("命令行");

void note(TDM &tdm, const QString &what, const QString &before, const QString &after,
          const QString &origin = kWindow);
} // namespace changenotes
