/*
 * Edits the loudspeaker zones and groups held in the store, with m_setup as the copy that the
 * widgets are filled from. An edit checks its input, passes unlock(), writes through storeCall,
 * then calls reload to read everything back and changed to tell the players; m_setup is never
 * edited in place. The output list comes from a separate thread started by FormShow, and m_listing
 * marks the time until its result is in. Filling widgets sets off the same signals as the user
 * does, so m_filling and signal blockers keep a refill from being taken for an edit.
 */
#include "gui/services/zonespage.h"

#include "base/queuedcall.h"
#include "platform/dialogs.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
QPushButton *button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(30);
    return b;
}
} // namespace

ZonesPage::ZonesPage(TDM &tdm, Dialogs &dialogs, std::function<bool()> askPassword,
                     ZonesPageHooks hooks, QWidget *parent)
    : QWidget(parent), m_tdm(tdm), m_dialogs(dialogs), m_askPassword(std::move(askPassword)),
      m_hooks(std::move(hooks))
{
    // Cancel gives an empty string, which the button handlers take as "do nothing". Being a
    // replaceable function, it can be answered without opening a box.
    askName = [this](const QString &title, const QString &current) {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, title, tr("名称："), QLineEdit::Normal, current, &ok);
        return ok ? name : QString();
    };

    auto *zonesBox = new QGroupBox(tr("区域（每个区域一路扬声器）"), this);
    ZoneList = new QListWidget(zonesBox);
    ZoneList->setObjectName(QStringLiteral("ZoneList"));
    AddZoneButton = button(tr("添加区域"), zonesBox);
    RenameZoneButton = button(tr("改名"), zonesBox);
    RemoveZoneButton = button(tr("删除"), zonesBox);
    auto *zoneButtons = new QHBoxLayout;
    zoneButtons->addWidget(AddZoneButton);
    zoneButtons->addWidget(RenameZoneButton);
    zoneButtons->addWidget(RemoveZoneButton);

    ZoneBox = new QGroupBox(tr("选中的区域"), zonesBox);
    OutputCombo = new QComboBox(ZoneBox);
    OutputCombo->setObjectName(QStringLiteral("OutputCombo"));
    OutputCombo->setMinimumWidth(260);
    OutputState = new QLabel(ZoneBox);
    VolumeSlider = new QSlider(Qt::Horizontal, ZoneBox);
    VolumeSlider->setRange(0, 100);
    VolumeSpin = new QSpinBox(ZoneBox);
    VolumeSpin->setObjectName(QStringLiteral("VolumeSpin"));
    VolumeSpin->setRange(0, 100);
    VolumeSpin->setSuffix(QStringLiteral(" %"));
    // The spin box reports a typed number only when it is finished. Otherwise typing 85 would
    // store 8 first and then 85.
    VolumeSpin->setKeyboardTracking(false);
    TestButton = button(tr("试音"), ZoneBox);
    TestButton->setToolTip(tr("只在这个区域播放三声提示音"));
    auto *zoneForm = new QGridLayout(ZoneBox);
    zoneForm->addWidget(new QLabel(tr("输出（扬声器）："), ZoneBox), 0, 0);
    zoneForm->addWidget(OutputCombo, 0, 1, 1, 2);
    zoneForm->addWidget(OutputState, 1, 1, 1, 2);
    zoneForm->addWidget(new QLabel(tr("音量："), ZoneBox), 2, 0);
    zoneForm->addWidget(VolumeSlider, 2, 1);
    zoneForm->addWidget(VolumeSpin, 2, 2);
    zoneForm->addWidget(TestButton, 3, 1, 1, 2, Qt::AlignLeft);

    auto *zonesLayout = new QVBoxLayout(zonesBox);
    zonesLayout->addWidget(ZoneList, 1);
    zonesLayout->addLayout(zoneButtons);
    zonesLayout->addWidget(ZoneBox);

    auto *groupsBox = new QGroupBox(tr("区域组（几个区域一起播放）"), this);
    GroupList = new QListWidget(groupsBox);
    GroupList->setObjectName(QStringLiteral("GroupList"));
    AddGroupButton = button(tr("添加组"), groupsBox);
    RenameGroupButton = button(tr("改名"), groupsBox);
    RemoveGroupButton = button(tr("删除"), groupsBox);
    auto *groupButtons = new QHBoxLayout;
    groupButtons->addWidget(AddGroupButton);
    groupButtons->addWidget(RenameGroupButton);
    groupButtons->addWidget(RemoveGroupButton);
    MemberList = new QListWidget(groupsBox);
    MemberList->setObjectName(QStringLiteral("MemberList"));
    auto *groupsLayout = new QVBoxLayout(groupsBox);
    groupsLayout->addWidget(GroupList, 1);
    groupsLayout->addLayout(groupButtons);
    groupsLayout->addWidget(new QLabel(tr("选中的组包括（打勾）："), groupsBox));
    groupsLayout->addWidget(MemberList, 1);

    NoteLabel = new QLabel(tr(kNote.toUtf8().constData()), this);
    NoteLabel->setWordWrap(true);
    auto *columns = new QHBoxLayout;
    columns->addWidget(zonesBox, 3);
    columns->addWidget(groupsBox, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NoteLabel);
    layout->addLayout(columns, 1);

    // A new current row only refreshes the details; reload blocks this signal while it rebuilds
    // the lists.
    connect(ZoneList, &QListWidget::currentRowChanged, this, [this] { showZone(); });
    connect(GroupList, &QListWidget::currentRowChanged, this, [this] { showGroup(); });
    connect(AddZoneButton, &QPushButton::clicked, this, [this] {
        const QString name = askName(tr("添加区域"), QString());
        if (!name.isEmpty())
            addZone(name);
    });
    connect(RenameZoneButton, &QPushButton::clicked, this, [this] {
        const ZoneRow *z = m_setup.zone(currentZone());
        if (!z)
            return;
        const QString name = askName(tr("区域改名"), z->name);
        if (!name.isEmpty())
            renameZone(name);
    });
    connect(RemoveZoneButton, &QPushButton::clicked, this, [this] { removeZone(); });
    // activated comes only from the user's choice, not from setCurrentIndex, so fillOutputs can
    // select a row without causing a write. The row's data is the sink name, empty for the default
    // output.
    connect(OutputCombo, &QComboBox::activated, this,
            [this](int index) { setZoneOutput(OutputCombo->itemData(index).toString()); });
    // Dragging only mirrors the value into the spin box, whose signals are blocked because its own
    // handler would store every step. The write happens once, at sliderReleased.
    connect(VolumeSlider, &QSlider::valueChanged, this, [this](int v) {
        const QSignalBlocker block(VolumeSpin);
        VolumeSpin->setValue(v);
    });
    connect(VolumeSlider, &QSlider::sliderReleased, this,
            [this] { setZoneVolume(VolumeSlider->value()); });
    connect(VolumeSpin, &QSpinBox::valueChanged, this, [this](int v) {
        {
            const QSignalBlocker block(VolumeSlider);
            VolumeSlider->setValue(v);
        }
        // showZone sets the controls too; without this check, selecting a zone could count as
        // changing its volume.
        if (!m_filling)
            setZoneVolume(v);
    });
    connect(TestButton, &QPushButton::clicked, this, [this] { testZone(); });
    connect(AddGroupButton, &QPushButton::clicked, this, [this] {
        const QString name = askName(tr("添加区域组"), QString());
        if (!name.isEmpty())
            addGroup(name);
    });
    connect(RenameGroupButton, &QPushButton::clicked, this, [this] {
        const ZoneGroupRow *g = m_setup.group(currentGroup());
        if (!g)
            return;
        const QString name = askName(tr("区域组改名"), g->name);
        if (!name.isEmpty())
            renameGroup(name);
    });
    connect(RemoveGroupButton, &QPushButton::clicked, this, [this] { removeGroup(); });
    // This signal also comes while showGroup builds the rows, since setting an item's data or tick
    // changes it; m_filling tells those apart from the user's ticks.
    connect(MemberList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!m_filling)
            setGroupMember(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
    // 0 stands for no choice, so the first zone and the first group become current.
    reload(0, 0);
}

ZonesPage::~ZonesPage()
{
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program. Closing therefore waits until listOutputs returns.
    if (m_lister.joinable())
        m_lister.join();
}

void ZonesPage::FormShow()
{
    m_unlocked = false;
    // The arguments are read before reload clears the lists, so the user's selection survives
    // showing the dialog again.
    reload(currentZone(), currentGroup());
    // One listing at a time: while one is under way, its result will serve this showing as well.
    if (m_listing || !m_hooks.listOutputs)
        return;
    // The earlier thread has already handed in its result, but it must be joined before m_lister
    // is assigned, because assigning over a joinable std::thread ends the program.
    if (m_lister.joinable())
        m_lister.join();
    // Set before fillOutputs, which reads it to show the "reading" text in place of a warning
    // about a missing output.
    m_listing = true;
    fillOutputs();
    // The thread works on its own copy of the hook and its own list. The members are touched only
    // in the call handed to queueCall, so m_outputs needs no lock.
    m_lister = std::thread([this, list = m_hooks.listOutputs] {
        QList<QPair<QString, QString>> outputs = list();
        queueCall(this, [this, outputs = std::move(outputs)] {
            m_outputs = outputs;
            // Cleared before the two refreshes, as both word their text by it. The signal goes
            // last, so its receivers find the lists already filled.
            m_listing = false;
            nameZoneItems();
            showZone();
            emit outputsListed();
        });
    });
}

bool ZonesPage::unlock()
{
    // A refusal is not remembered: the next change asks again. Once accepted, the answer holds
    // until FormShow resets it. Without an askPassword function every change is refused.
    if (!m_unlocked)
        m_unlocked = m_askPassword && m_askPassword();
    return m_unlocked;
}

int ZonesPage::currentZone() const
{
    const QListWidgetItem *item = ZoneList->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

int ZonesPage::currentGroup() const
{
    const QListWidgetItem *item = GroupList->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void ZonesPage::selectZone(int zoneId)
{
    // An id that is not in the list leaves the current row as it was; reload relies on this to
    // notice that nothing is selected.
    for (int i = 0; i < ZoneList->count(); ++i)
        if (ZoneList->item(i)->data(Qt::UserRole).toInt() == zoneId)
            ZoneList->setCurrentRow(i);
}

void ZonesPage::selectGroup(int groupId)
{
    for (int i = 0; i < GroupList->count(); ++i)
        if (GroupList->item(i)->data(Qt::UserRole).toInt() == groupId)
            GroupList->setCurrentRow(i);
}

void ZonesPage::reload(int zoneId, int groupId)
{
    // Emptied first, so a missing connection or a failed read shows empty lists, not old rows.
    // Pointers got from m_setup.zone() or group() are dead after this line.
    m_setup = ZoneSetup{};
    if (m_tdm.isConnected()) {
        try {
            m_setup = ZoneTables::load(m_tdm.Conn1());
        } catch (const StoreError &e) {
            m_dialogs.ShowError(e.message());
        }
    }
    {
        // clear() changes the current row, and its signal would run showZone or showGroup on
        // half-built lists. The blockers end with this block, before the selection is restored.
        const QSignalBlocker blockZones(ZoneList);
        const QSignalBlocker blockGroups(GroupList);
        ZoneList->clear();
        for (const ZoneRow &z : m_setup.zones) {
            auto *item = new QListWidgetItem(ZoneList);
            item->setData(Qt::UserRole, z.id);
        }
        nameZoneItems();
        GroupList->clear();
        for (const ZoneGroupRow &g : m_setup.groups) {
            QStringList members;
            // A member id with no zone of its own is left out of the text.
            for (int id : g.zones)
                if (const ZoneRow *z = m_setup.zone(id))
                    members << z->name;
            auto *item = new QListWidgetItem(
                tr("%1　—　%2")
                    .arg(g.name, members.isEmpty() ? tr("（还没有区域）") : members.join(tr("、"))),
                GroupList);
            item->setData(Qt::UserRole, g.id);
        }
    }
    // Goes back to the zone asked for, or to the first row if it is gone. After a removal the
    // caller passes 0, which leads to the first row.
    selectZone(zoneId);
    if (!ZoneList->currentItem() && ZoneList->count() > 0)
        ZoneList->setCurrentRow(0);
    selectGroup(groupId);
    if (!GroupList->currentItem() && GroupList->count() > 0)
        GroupList->setCurrentRow(0);
    // Called outright because empty lists send no row change, and the details would go on showing
    // a zone or group that is gone.
    showZone();
    showGroup();
}

QString ZonesPage::outputText(const QString &sink) const
{
    // Text for a sink: the default's name for an empty one, the description if the server lists
    // it, the bare sink name if the description is empty, and otherwise the sink name marked as
    // unavailable now.
    if (sink.isEmpty())
        return tr(kDefaultOutput.toUtf8().constData());
    for (const auto &output : m_outputs)
        if (output.first == sink)
            return output.second.isEmpty() ? output.first : output.second;
    return sink + tr("（现在不可用）");
}

void ZonesPage::nameZoneItems()
{
    // Each zone with where it sounds and how loud, so the list alone tells the set-up.
    for (int i = 0; i < ZoneList->count(); ++i) {
        // While the outputs are being listed, only the name is shown, since outputText would mark
        // sinks as unavailable merely because the list is not in yet.
        QListWidgetItem *item = ZoneList->item(i);
        if (const ZoneRow *z = m_setup.zone(item->data(Qt::UserRole).toInt()))
            item->setText(
                m_listing
                    ? z->name
                    : tr("%1　—　%2，音量 %3%").arg(z->name, outputText(z->sink)).arg(z->volume));
    }
}

void ZonesPage::fillOutputs()
{
    const ZoneRow *z = m_setup.zone(currentZone());
    const QSignalBlocker block(OutputCombo);
    OutputCombo->clear();
    OutputCombo->addItem(tr(kDefaultOutput.toUtf8().constData()), QString());
    // No zone, or a zone on the default output, counts as found, as neither needs a listed sink.
    bool found = !z || z->sink.isEmpty();
    for (const auto &output : m_outputs) {
        OutputCombo->addItem(outputText(output.first), output.first);
        found = found || (z && output.first == z->sink);
    }
    if (z && !found) {
        // A sink the server does not list now (unplugged, or a server that did not answer):
        // kept, and said so.
        OutputCombo->addItem(outputText(z->sink), z->sink);
    }
    if (z)
        OutputCombo->setCurrentIndex(OutputCombo->findData(z->sink));
    // The listing text comes before the warning, because a sink can be called missing only once
    // the list is complete.
    if (m_listing)
        OutputState->setText(tr(kListing.toUtf8().constData()));
    else if (z && !found)
        OutputState->setText(tr("⚠ 这个输出现在找不到：请检查功放和连线。"));
    else
        OutputState->clear();
}

void ZonesPage::showZone()
{
    const ZoneRow *z = m_setup.zone(currentZone());
    // Held until all controls are set. It is a plain flag, not a counter, so a nested fill that
    // cleared it would let the remaining settings count as edits; fillOutputs uses its own blocker
    // instead.
    m_filling = true;
    ZoneBox->setEnabled(z != nullptr);
    ZoneBox->setTitle(z ? tr("区域“%1”").arg(z->name) : tr("选中的区域"));
    RenameZoneButton->setEnabled(z != nullptr);
    RemoveZoneButton->setEnabled(z != nullptr);
    // With no zone the controls show 100, but ZoneBox is disabled, so it cannot be stored.
    VolumeSlider->setValue(z ? z->volume : 100);
    VolumeSpin->setValue(z ? z->volume : 100);
    fillOutputs();
    m_filling = false;
}

void ZonesPage::showGroup()
{
    const ZoneGroupRow *g = m_setup.group(currentGroup());
    m_filling = true;
    RenameGroupButton->setEnabled(g != nullptr);
    RemoveGroupButton->setEnabled(g != nullptr);
    MemberList->clear();
    MemberList->setEnabled(g != nullptr);
    if (g) {
        // Every zone gets a row, ticked if the group has it. The id sits in the item's data, so
        // setGroupMember does not depend on row order or names.
        for (const ZoneRow &z : m_setup.zones) {
            auto *item = new QListWidgetItem(z.name, MemberList);
            item->setData(Qt::UserRole, z.id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(g->zones.contains(z.id) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_filling = false;
}

bool ZonesPage::nameProblem(const QString &name, int exceptZone, int exceptGroup)
{
    // True means the name is refused and the user has been told why. Only the first problem found
    // is reported, which is why both loops test problem.isEmpty(). A name of 50 characters passes,
    // one of 51 does not. Zones and groups share one set of names, and the except ids let an entry
    // keep its own.
    QString problem;
    if (name == ZoneSetup::kAllName)
        problem = tr("“全部”是系统自带的，不能再用作名称。");
    else if (name.size() > 50)
        problem = tr("名称太长（最多 50 个字）。");
    else if (name.contains(QRegularExpression(QStringLiteral("[、,，;；]"))))
        problem = tr("名称里不能有顿号、逗号或分号。");
    for (const ZoneRow &z : m_setup.zones)
        if (problem.isEmpty() && z.id != exceptZone && z.name == name)
            problem = tr("已经有叫“%1”的区域。").arg(name);
    for (const ZoneGroupRow &g : m_setup.groups)
        if (problem.isEmpty() && g.id != exceptGroup && g.name == name)
            problem = tr("已经有叫“%1”的区域组。").arg(name);
    if (!problem.isEmpty())
        m_dialogs.ShowMessageWarning(problem);
    return !problem.isEmpty();
}

void ZonesPage::storeCall(const std::function<void(QSqlDatabase &)> &write)
{
    // Nothing is written without a connection or while working from the local copy. Neither this
    // refusal nor a StoreError reaches the caller; the reload that follows brings the page back to
    // what the store holds.
    if (!m_tdm.isConnected() || m_tdm.runningFromLocalCopy()) {
        m_dialogs.ShowMessageWarning(tr("数据库现在不能写入，区域没有改动。"));
        return;
    }
    QSqlDatabase db = m_tdm.Conn1();
    try {
        write(db);
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
    }
}

void ZonesPage::changed()
{
    if (m_hooks.zonesChanged) {
        // Maps sink name to description, from the last finished listing; it is empty before the
        // first one. The edit methods call this after reload, even when the write was refused or
        // failed.
        QHash<QString, QString> names;
        for (const auto &output : m_outputs)
            names.insert(output.first, output.second);
        m_hooks.zonesChanged(names);
    }
}

void ZonesPage::addZone(const QString &text)
{
    const QString name = text.trimmed();
    // The order matters: the password is asked only for a name that could be stored.
    if (name.isEmpty() || nameProblem(name, 0, 0) || !unlock())
        return;
    ZoneRow zone;
    zone.name = name;
    // The lambda holds zone by reference, so an id that addZone puts into it reaches reload, which
    // then selects the new zone.
    storeCall([&](QSqlDatabase &db) { ZoneTables::addZone(db, zone); });
    reload(zone.id, currentGroup());
    changed();
}

void ZonesPage::renameZone(const QString &text)
{
    const ZoneRow *current = m_setup.zone(currentZone());
    const QString name = text.trimmed();
    // An unchanged name ends here with no message, password or write. Passing the zone's own id
    // keeps it from clashing with itself.
    if (!current || name.isEmpty() || name == current->name || nameProblem(name, current->id, 0) ||
        !unlock())
        return;
    ZoneRow zone = *current;
    zone.name = name;
    storeCall([&](QSqlDatabase &db) { ZoneTables::updateZone(db, zone); });
    reload(zone.id, currentGroup());
    changed();
}

void ZonesPage::removeZone()
{
    const ZoneRow *current = m_setup.zone(currentZone());
    if (!current)
        return;
    // The question comes before the password, so answering no never leads to the password box.
    if (!m_dialogs.AskYesNoToDelete(
            tr("删除区域“%1”？选了它的项目不再在那里播放。").arg(current->name)) ||
        !unlock())
        return;
    const int id = current->id;
    storeCall([&](QSqlDatabase &db) { ZoneTables::removeZone(db, id); });
    reload(0, currentGroup());
    changed();
}

void ZonesPage::setZoneOutput(const QString &sink)
{
    const ZoneRow *current = m_setup.zone(currentZone());
    // Choosing the output the zone already has costs no password and no write.
    if (!current || current->sink == sink)
        return;
    ZoneRow zone = *current;
    if (!unlock()) {
        // The box already shows the new choice, so a refused password means filling it again from
        // m_setup.
        showZone();
        return;
    }
    zone.sink = sink;
    storeCall([&](QSqlDatabase &db) { ZoneTables::updateZone(db, zone); });
    reload(zone.id, currentGroup());
    changed();
}

void ZonesPage::setZoneVolume(int volume)
{
    const ZoneRow *current = m_setup.zone(currentZone());
    // Releasing the slider where it began stores nothing. With 80 stored, a drag to 65 arrives
    // here once as 65; if the password is refused, showZone sets both controls back to 80.
    if (!current || current->volume == volume)
        return;
    ZoneRow zone = *current;
    if (!unlock()) {
        showZone();
        return;
    }
    zone.volume = volume;
    storeCall([&](QSqlDatabase &db) { ZoneTables::updateZone(db, zone); });
    reload(zone.id, currentGroup());
    changed();
}

void ZonesPage::testZone()
{
    const int id = currentZone();
    // No password is needed, since nothing is stored. An id of 0 means no zone is selected.
    if (id && m_hooks.testTone)
        m_hooks.testTone(id);
}

void ZonesPage::addGroup(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || nameProblem(name, 0, 0) || !unlock())
        return;
    ZoneGroupRow group;
    group.name = name;
    storeCall([&](QSqlDatabase &db) { ZoneTables::addGroup(db, group); });
    // The current zone stays selected while the new group becomes the current one.
    reload(currentZone(), group.id);
    changed();
}

void ZonesPage::renameGroup(const QString &text)
{
    const ZoneGroupRow *current = m_setup.group(currentGroup());
    const QString name = text.trimmed();
    // Here the group's own id is the exception and no zone is excepted, so a group cannot take a
    // zone's name either.
    if (!current || name.isEmpty() || name == current->name || nameProblem(name, 0, current->id) ||
        !unlock())
        return;
    ZoneGroupRow group = *current;
    group.name = name;
    storeCall([&](QSqlDatabase &db) { ZoneTables::updateGroup(db, group); });
    reload(currentZone(), group.id);
    changed();
}

void ZonesPage::removeGroup()
{
    const ZoneGroupRow *current = m_setup.group(currentGroup());
    if (!current)
        return;
    if (!m_dialogs.AskYesNoToDelete(
            tr("删除区域组“%1”？选了它的项目不再在那里播放。").arg(current->name)) ||
        !unlock())
        return;
    // The id is copied out because current points into m_setup, which reload replaces.
    const int id = current->id;
    storeCall([&](QSqlDatabase &db) { ZoneTables::removeGroup(db, id); });
    reload(currentZone(), 0);
    changed();
}

void ZonesPage::setGroupMember(int zoneId, bool member)
{
    const ZoneGroupRow *current = m_setup.group(currentGroup());
    // Goes on only if the tick differs from the stored membership and the zone still exists in
    // m_setup.
    if (!current || current->zones.contains(zoneId) == member || !m_setup.zone(zoneId))
        return;
    ZoneGroupRow group = *current;
    if (!unlock()) {
        // The tick has already changed on screen, so it is drawn again from the stored members.
        showGroup();
        return;
    }
    // The whole member list is written back: from zones 1 and 3, ticking 2 gives 1, 3, 2, and
    // unticking 3 then gives 1, 2.
    if (member)
        group.zones << zoneId;
    else
        group.zones.removeAll(zoneId);
    storeCall([&](QSqlDatabase &db) { ZoneTables::updateGroup(db, group); });
    reload(currentZone(), group.id);
    changed();
}
