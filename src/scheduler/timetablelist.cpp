/*
 * Defines the list's fixed hint text, shared by all instances.
 */
#include "scheduler/timetablelist.h"

const QString TimetableList::kHint = QStringLiteral("解锁后选择相关时间表");
