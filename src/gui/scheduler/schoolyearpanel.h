#pragma once

#include "store/calendartables.h"

#include <QGroupBox>
#include <QList>

class Dialogs;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class TDM;

// "作息期与轮换周" of the calendar window: the terms and rotations in two lists, and a form
// for each that saves (a new one, or the one picked in the list) or deletes it. What is
// written and what is refused is calendar::saveTerm's and saveRotation's; the panel shows the
// controls and the refusals. `changed` follows every write.
class SchoolYearPanel : public QGroupBox
{
    Q_OBJECT
public:
    SchoolYearPanel(TDM &tdm, Dialogs &dialogs, QWidget *parent = nullptr);

    // Reads the terms, rotations and timetable names again; keeps what is being typed.
    void refresh();

public slots:
    void SaveTermButtonClick();
    void DeleteTermButtonClick();
    void SaveRotationButtonClick();
    void DeleteRotationButtonClick();

signals:
    void changed();

private:
    void termPicked();
    void rotationPicked();
    void weeksChanged();
    QStringList timetables() const;

    QTableWidget *TermList = nullptr;
    QLineEdit *TermName = nullptr;
    QDateEdit *TermFirst = nullptr;
    QDateEdit *TermLast = nullptr;
    QComboBox *TermTimetable = nullptr;
    QPushButton *SaveTermButton = nullptr;
    QPushButton *DeleteTermButton = nullptr;
    QTableWidget *RotationList = nullptr;
    QLineEdit *RotationName = nullptr;
    QDateEdit *RotationAnchor = nullptr;
    QComboBox *RotationTerm = nullptr;
    QSpinBox *RotationWeeks = nullptr;
    QList<QComboBox *> WeekBoxes; // "WeekA" .. "WeekH"; the first item runs as the term
    QPushButton *SaveRotationButton = nullptr;
    QPushButton *DeleteRotationButton = nullptr;

    TDM &m_tdm;
    Dialogs &m_dialogs;
    QList<calendartables::Term> m_terms;
    QList<calendartables::Rotation> m_rotations;
};
