/*
 * Builds a fixed-size dialog from a template and runs it. The constructor creates the controls and
 * files them by id; DoModal then puts Create and Destroy around exec(), and UpdateData walks the
 * bindings of the derived class. Clicks, selection changes and posted messages go to registered
 * handlers, timers to OnTimer. Drawing in the client image reaches the screen through
 * InvalidateClient, which gathers changed areas and paces them by the time of the last paintEvent.
 * The template is held by reference and must outlive the dialog.
 */
#include "framework/Dialog.h"

#include "framework/DataExchange.h"
#include "framework/FontFaces.h"
#include "framework/WindowMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimerEvent>

CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {
    setWindowTitle(QString::fromUtf8(m_template.caption));
    const QRect client = MapDialogRect(0, 0, m_template.width, m_template.height);
    setFixedSize(client.size());
    // Set before the controls exist, so they are created and measured in the dialog's font.
    setFont(QFont(HangulFace(), m_template.fontPoints));
    m_clientImage = QImage(client.size(), QImage::Format_RGB32);
    m_clientImage.fill(palette().color(QPalette::Window));
    // The client image covers the whole client area: no background fill under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CreateControls();
    // The framework's own OK and cancel commands end the modal run.
    if (auto* ok = qobject_cast<QAbstractButton*>(GetDlgItem(kIdOk))) {
        connect(ok, &QAbstractButton::clicked, this, [this] {
            // The controls are read before the run ends, so the bound members hold the user's
            // input when exec() returns. Cancel skips this and leaves the members as they were.
            UpdateData(true);
            accept();
        });
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(GetDlgItem(kIdCancel))) {
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    }
}

CDialog::~CDialog() = default;

namespace {
// The part of a group box that it paints: its frame's edge and its caption. Outside the mask
// the client image and the controls inside repaint without it.
QRegion FramePaintRegion(QGroupBox& group) {
    // The group is not shown yet, so its style and font must be settled before they are measured.
    group.ensurePolished();
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.textAlignment = group.alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QStyle* style = group.style();
    const QRect frame =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, &group);
    const QRect label =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    const int edge = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &group);
    // The frame less its inset copy leaves a ring: a 100 x 50 frame with an edge of 1 loses its
    // inner 98 x 48. The caption is added back because it also covers pixels inside the ring.
    return QRegion(frame).subtracted(frame.adjusted(edge, edge, -edge, -edge)).united(label);
}

// CreateControls uses the result without a null check, so a new ControlKind needs its own case
// here.
QWidget* MakeControl(const ControlSpec& control, QWidget* parent) {
    const QString caption = control.caption ? QString::fromUtf8(control.caption) : QString();
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(caption, parent);
        // Enter never clicks a button by itself; only the template's default button takes it.
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        return button;
    }
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(caption, parent);
        group->setAlignment(Qt::AlignHCenter);
        return group;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(parent);
        bar->setOrientation((control.style & StyleVertical) ? Qt::Vertical : Qt::Horizontal);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::StaticText: {
        auto* label = new QLabel(caption, parent);
        label->setAlignment((control.style & StyleLeft) ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignCenter);
        if (control.style & StyleSunken) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        return label;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(caption, parent);
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(parent);
        // Editable, so that DataExchange::SelectorText can show a value the list does not have;
        // NoInsert keeps Enter from adding typed text to the list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    case ControlKind::Icon: {
        auto* label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    }
    return nullptr;
}
} // namespace

void CDialog::CreateControls() {
    for (const ControlSpec& control : m_template.controls) {
        QWidget* widget = MakeControl(control, this);
        QRect rect = MapDialogRect(control.x, control.y, control.w, control.h);
        if (control.kind == ControlKind::ComboBox) {
            // The template's height includes the drop-down list; the closed box keeps its own.
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);
        // The controls never move or resize: a new text need not ask the dialog for a layout.
        widget->setFixedSize(rect.size());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            // The mask is computed from the group's current size and font, so this has to follow
            // the geometry calls above.
            group->setMask(FramePaintRegion(*group));
        }
        widget->setFocusPolicy((control.style & StyleTabStop) ? Qt::StrongFocus : Qt::NoFocus);
        if (control.id != kNoId) {
            widget->setObjectName(QString::number(control.id));
            // emplace keeps the first widget if an id occurs twice; GetDlgItem then never returns
            // the later one.
            m_items.emplace(control.id, widget);
        }
    }
    for (const ComboItems& init : m_template.comboItems) {
        if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(init.id))) {
            for (const char* item : init.items) {
                combo->addItem(QString::fromUtf8(item));
            }
        }
    }
}

int CDialog::DoModal() {
    Create();
    const int result = exec();
    Destroy();
    return result;
}

void CDialog::Create() {
    if (m_created) {
        return;
    }
    // Set before OnInitDialog, so a Create called from inside it returns at once instead of
    // initialising again.
    m_created = true;
    OnInitDialog();
}

// The destructor does not call this, so after a Create without DoModal the caller must call it for
// OnDestroy to run.
void CDialog::Destroy() {
    if (!m_created) {
        return;
    }
    m_created = false;
    OnDestroy();
    // Destroying a QBasicTimer stops it. Clearing after OnDestroy also ends timers that OnDestroy
    // itself started.
    m_timers.clear();
}

// An override should call this base version or UpdateData(false); until then the controls show the
// template's texts and pointers bound with DataExchange::Control stay unset.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

QWidget* CDialog::GetDlgItem(int id) const {
    const auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

bool CDialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return true;
}

void CDialog::SetTimer(unsigned id, int milliseconds) {
    m_timers[id].start(milliseconds, this);
}

void CDialog::KillTimer(unsigned id) {
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        // The stopped entry stays in the map, which is why IsTimerRunning also asks isActive().
        it->second.stop();
    }
}

bool CDialog::IsTimerRunning(unsigned id) const {
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.isActive();
}

// With the last paint 5 ms ago, the first call starts a 7 ms timer and later calls only enlarge
// the pending region until it fires. With the last paint 20 ms ago, or none so far, the region is
// passed on at once.
void CDialog::InvalidateClient(const QRect& rect) {
    m_pendingClient |= rect;
    if (m_clientRepaint.isActive()) {
        return;
    }
    const qint64 age =
        m_sinceClientPaint.isValid() ? m_sinceClientPaint.elapsed() : qint64{kClientRepaintMs};
    if (age >= kClientRepaintMs) {
        RepaintPendingClient();
    } else {
        m_clientRepaint.start(static_cast<int>(kClientRepaintMs - age), this);
    }
}

void CDialog::RepaintPendingClient() {
    // update() only schedules the paint; Qt delivers the paintEvent later and merges further
    // requests made before then.
    update(m_pendingClient);
    m_pendingClient = {};
}

// An id without a button is ignored. Each call adds a connection, so two calls for one id run both
// handlers, whereas OnMessage replaces the earlier handler.
void CDialog::OnClicked(int id, std::function<void()> handler) {
    if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        connect(button, &QAbstractButton::clicked, this,
                [handler = std::move(handler)] { handler(); });
    }
}

void CDialog::OnSelChange(int id, std::function<void()> handler) {
    if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
        connect(combo, &QComboBox::currentIndexChanged, this,
                [handler = std::move(handler)] { handler(); });
    }
}

void CDialog::OnMessage(unsigned message,
                        std::function<long(std::uintptr_t, std::intptr_t)> handler) {
    m_messageHandlers[message] = std::move(handler);
}

void CDialog::paintEvent(QPaintEvent* event) {
    // Paints that Qt starts for its own reasons restart the clock too, so InvalidateClient
    // measures from whichever paint came last.
    m_sinceClientPaint.start();
    // Rectangle by rectangle, each its own clip: a plain copy of image rows. Under the clip of
    // the whole region the raster engine blends span by span, on its thread pool.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : event->region()) {
        painter.setClipRect(rect);
        // The same rectangle serves as target and source, because the image shares the client
        // area's coordinates.
        painter.drawImage(rect.topLeft(), m_clientImage, rect);
    }
}

void CDialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_clientRepaint.timerId()) {
        // A QBasicTimer repeats until stopped. Stopping it makes this a single shot and lets the
        // next InvalidateClient judge the paint's age afresh.
        m_clientRepaint.stop();
        RepaintPendingClient();
        return;
    }
    for (auto& [id, timer] : m_timers) {
        if (timer.timerId() == event->timerId()) {
            OnTimer(id);
            // Returning straight after OnTimer leaves the loop before it touches the map again, so
            // a handler may start timers or call Destroy, which clears the map.
            return;
        }
    }
    QDialog::timerEvent(event);
}

bool CDialog::event(QEvent* event) {
    const bool dispatched = WindowMessage::Dispatch(event, [this](const WindowMessage& message) {
        const auto it = m_messageHandlers.find(message.Message());
        // A message with no handler yields 0, which still goes to EndDispatch, so a waiting sender
        // gets a result. Any window message counts as dispatched and never reaches QDialog::event.
        return it == m_messageHandlers.end() ? 0L : it->second(message.WParam(), message.LParam());
    });
    return dispatched || QDialog::event(event);
}
