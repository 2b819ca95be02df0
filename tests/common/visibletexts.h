#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace testsupport
{
// Every text a user can read in `root` and its descendants: captions, labels, buttons, tooltips,
// placeholders, the items of combo boxes and lists, tab and group titles, the headings and cells
// of tables, menu entries, spin box prefixes and suffixes. Each is "ClassName objectName: text".
QStringList visibleTexts(const QWidget *root);
// The entries of `texts` that hold a Chinese character once every one of `userData` has been
// taken out of them.
QStringList withChinese(const QStringList &texts, const QStringList &userData = {});
} // namespace testsupport
