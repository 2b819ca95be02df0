#pragma once

#include <QString>
#include <QVariant>
#include <array>

// One row of sch_det as the program reads it.
struct EntryRecord {
    int id = 0;
    // The row's version as read, on a shared store only (0 elsewhere): an update is written
    // only while the stored row still has it.
    int rowVersion = 0;
    // On a store file (no row versions): the stored columns as read, so that an update is
    // written only while the stored row is still what was read. Empty for a row not read.
    QString readAs;
    QString name;
    QString playtime;
    QString endtime;
    QString filepath;
    std::array<bool, 7> weekdays{}; // Monday .. Sunday
    bool txtplay = false;
    QString playmodel;
    bool dumpplay = false;
    bool isstop = true;
    QString scheduling;
    QVariant weather;  // null when the column is null
    QVariant stoptime; // null when absent or null
};
