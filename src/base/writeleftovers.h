#pragma once

#include <QString>

// A save that is cut off (a crash, a power cut) may leave its temporary file beside the data
// files: "setinfo.ini.<random>.tmp" from a settings write, "广播地址.txt.<random>.tmp" from a
// save of the address list, "draft.dat.<random>.new" (and its journal) from a first database
// creation, "store-copy.<random>.new" (and its journal) from a refresh of the local copy of a
// shared store; and in "backups" "draft-<...>.dat.<random>.new" (and its journal), a copy of
// the store as large as the store itself. Nothing ever reads them. Called at start, while
// this copy holds the single-instance lock, so no other save of ours can be under way.
// Returns how many were removed.
int removeWriteLeftovers(const QString &dataDirectory);
