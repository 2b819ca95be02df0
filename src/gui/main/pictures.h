#pragma once

#include <QIcon>

// The button pictures of the main window, drawn with QPainter so that no image files ship
// with the program. The indices follow the image lists the buttons select from. The lock,
// weather and bell-system pictures keep their colours when their button is disabled (locked),
// only fainter; the others grey.
namespace pictures
{

// Lock button ToolButton2: 0 closed padlock (locked), 1 open padlock (unlocked).
QIcon lock(int index);
// Weather and bell-system buttons ToolButton3 / ToolButton5: 0 sun, 1 rain cloud,
// 2 bell ringing (running), 3 grey bell with a red pause badge (paused).
QIcon toolbar(int index);
QIcon settings();    // ToolButton7: a gear
QIcon timetable();   // ToolButton9: a sheet with a pencil
QIcon calendar();    // ToolButton10: a calendar page
QIcon help();        // ToolButton1: a question mark
QIcon close();       // SB_close: a cross
QIcon play();        // mp3_player
QIcon stop();        // mp3_stop
QIcon pause();       // mp3_pause
QIcon check();       // mp3_check: a magnifier over a note
QIcon application(); // the window's and the tray's icon: a bell

// The tray's icon while the bell system is paused: the bell with a red pause badge.
QIcon applicationPaused();

} // namespace pictures
