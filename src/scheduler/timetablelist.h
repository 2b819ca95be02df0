#pragma once

#include <QString>
#include <QStringList>

// The timetable drop-down Comb1 as values: the names in id order, the selected position and
// whether it may be used (only while unlocked). The toolbar widget shows these.
struct TimetableList {
    static const QString kHint;

    QStringList items;
    int selectedIndex = -1; // -1: nothing selected
    bool enabled = false;

    // Selects position `index`; a position outside the list selects nothing.
    void select(int index) { selectedIndex = (index >= 0 && index < items.size()) ? index : -1; }
    // The list's text: the selected name, or "" when nothing is selected.
    QString text() const { return selectedIndex >= 0 ? items.at(selectedIndex) : QString(); }
};
