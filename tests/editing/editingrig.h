#pragma once

#include "editing/entryeditor.h"
#include "editing/entryform.h"
#include "editing/timetablemanager.h"
#include "scheduler/schedulerrig.h"

// The editing acts over the scheduler's rig: the real store, player, sequencer, reader and
// scheduler, scripted boxes and audio.
class EditingRig : public SchedulerRig
{
protected:
    // A panel that passes every check: a single song from 08:00:00 to 08:00:30 on weekdays.
    editing::EntryForm goodForm(const QString &song = QStringLiteral("/srv/bells/ring.mp3")) const
    {
        editing::EntryForm f;
        f.subject = QStringLiteral("第一节上课");
        f.start = QStringLiteral("08:00:00");
        f.end = QStringLiteral("08:00:30");
        f.songPath = song;
        return f;
    }
    // Creates the timetable `name` and binds the entry query to it, as the editor is opened.
    void openOn(const QString &name)
    {
        if (!tdm.findTimetable(name))
            tdm.addTimetable(name);
        tdm.getgriddata(name);
        editor.timetable = name;
    }
    // A trigger that makes the engine refuse every write to `table`, as a full disk would.
    void refuseWrites(const QString &table)
    {
        for (const char *op : {"insert", "update", "delete"})
            raw(QStringLiteral("create trigger refuse_%1_%2 before %1 on %2 begin select "
                               "raise(abort, 'disk full'); end")
                    .arg(QLatin1String(op), table));
    }
    int rowsIn(const QString &sql)
    {
        QSqlQuery q(tdm.Conn1());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toInt() : -1;
    }

    EntryEditor editor{tdm, dialogs, engine, sequencer, reader, scheduler};
    TimetableManager manager{tdm, dialogs};
};
