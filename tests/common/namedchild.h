#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <stdexcept>

namespace testsupport
{
// The one descendant of `root` of type T with the object name `name`. None, or more than
// one, throws: the test fails naming the object, rather than crashing on a null pointer or
// silently testing the wrong one of two.
template <class T> T *child(const QObject *root, const QString &name)
{
    const QList<T *> found = root->findChildren<T *>(name);
    if (found.size() != 1)
        throw std::runtime_error(
            QStringLiteral("%1 objects of type %2 named \"%3\" under %4 \"%5\"")
                .arg(found.size())
                .arg(QString::fromLatin1(T::staticMetaObject.className()), name,
                     QString::fromLatin1(root->metaObject()->className()), root->objectName())
                .toStdString());
    return found.first();
}
} // namespace testsupport
