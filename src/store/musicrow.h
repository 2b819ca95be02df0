#pragma once

#include <QString>

// One row of filelist, the music list.
struct MusicRow {
    int id = 0;
    QString filename; // with extension, without its directory
    QString filepath; // full path of the audio file
};
