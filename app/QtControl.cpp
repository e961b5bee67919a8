/*
 * Adapts the form's named Qt objects to the IControl interface. TQtControls::Find resolves a name
 * once, wraps the object in a TQtControl and caches it, so later lookups return the same adapter.
 * FindObject maps child widgets back to adapters by object name. Each adapter classifies its
 * object once and dispatches its getters and setters on the Qt type or that kind. Radio groups are
 * group boxes whose buttons sit in a QButtonGroup, with button ids equal to item positions.
 */
#include "app/QtControl.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "app/StatusTextPanel.h"
#include "window/Mnemonics.h"

namespace orvella {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// A combo box's list opens as wide as its longest item, icon included: a
// drive's mount point and its system mark are read there, not cut off. The
// item's drawer says how wide it draws an item: a menu-like one keeps room
// for check marks that the box's own measure leaves out, and adds that room
// to the text width it is given.
void FitListToItems(QComboBox* combo) {
    QAbstractItemView* view = combo->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.decorationSize = combo->iconSize();
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // Takes the wider of the box's and the view's font measure, since the two widgets may
        // carry different fonts.
        const int textWidth = std::max(combo->fontMetrics().horizontalAdvance(text), view->fontMetrics().horizontalAdvance(text));
        option.rect = QRect(0, 0, textWidth, view->fontMetrics().height());
        const QModelIndex index = combo->model()->index(i, combo->modelColumn(), combo->rootModelIndex());
        // The delegate's width includes the icon and any check-mark room; the larger of it and the
        // plain text width is kept.
        widest = std::max({widest, textWidth, view->itemDelegate()->sizeHint(option, index).width()});
    }
    // Adds both frame sides and a vertical scroll bar: widest 200, frame 1 and scroll bar 16 give
    // 218.
    const int width = widest + 2 * view->frameWidth() + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The list's own window is placed at the box's width, at least.
    view->window()->setMinimumWidth(width);
}

QTabWidget* TabWidgetOf(const QWidget* page) {
    // A page sits in the tab widget's stack.
    QWidget* stack = page->parentWidget();
    // Null for a widget whose grandparent is not a tab widget, top-level widgets included.
    return stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// Order matters: the controlKind property wins over the Qt type (a radio group is also a
// QGroupBox), QCheckBox is tested before its base QAbstractButton, and a window is a form before a
// tab sheet; anything unmatched is a panel.
TControlKind KindOf(QObject* object) {
    const QString designed = object->property("controlKind").toString();
    if (designed == "RadioGroup") return TControlKind::ckRadioGroup;
    if (designed == "Image") return TControlKind::ckImage;
    if (qobject_cast<QTimer*>(object)) return TControlKind::ckTimer;
    if (qobject_cast<QCheckBox*>(object)) return TControlKind::ckCheckBox;
    if (qobject_cast<QAbstractButton*>(object)) return TControlKind::ckButton;
    if (qobject_cast<QComboBox*>(object)) return TControlKind::ckComboBox;
    if (qobject_cast<QGroupBox*>(object)) return TControlKind::ckGroupBox;
    if (qobject_cast<QTabWidget*>(object)) return TControlKind::ckPageControl;
    if (qobject_cast<QStatusBar*>(object)) return TControlKind::ckStatusBar;
    if (qobject_cast<QProgressBar*>(object)) return TControlKind::ckProgressBar;
    if (qobject_cast<QLabel*>(object)) return TControlKind::ckLabel;
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->isWindow()) return TControlKind::ckForm;
    if (widget != nullptr && TabWidgetOf(widget) != nullptr) return TControlKind::ckTabSheet;
    return TControlKind::ckPanel;
}

QButtonGroup* ButtonGroupOf(QGroupBox* box) {
    // Only a direct child group counts; without one, a group owned by the box is made and is found
    // from then on.
    auto* group = box->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (group == nullptr) group = new QButtonGroup(box);
    return group;
}

TStatusTextPanel* TextPanelOf(QObject* statusBar) { return statusBar->findChild<TStatusTextPanel*>(); }

}  // namespace

// Lays the items out as the radio group does: one row each, evenly spread
// under the caption.
void ArrangeRadioButtons(QGroupBox* box) {
    const QList<QAbstractButton*> buttons = ButtonGroupOf(box)->buttons();
    if (buttons.isEmpty()) return;
    const int top = 24;
    // The box height, less 24 above and 4 below, is shared by the buttons: a 124-pixel box with 4
    // buttons gets 24-pixel rows at y 24, 48, 72 and 96, each 24 pixels narrower than the box; the
    // row height is at least 1.
    const int rowHeight = std::max(1, (box->height() - top - 4) / static_cast<int>(buttons.size()));
    for (int i = 0; i < buttons.size(); ++i) buttons[i]->setGeometry(12, top + i * rowHeight, box->width() - 24, rowHeight);
}

// The kind is fixed here; a later change of the controlKind property is not seen.
TQtControl::TQtControl(QObject* object, TQtControls& owner) : object_(object), owner_(owner), kind_(KindOf(object)) {}

// Empty once the object is destroyed, as the QPointer is then null.
std::string TQtControl::Name() const { return object_ ? S(object_->objectName()) : std::string(); }

std::string TQtControl::Caption() const {
    QObject* o = object_.data();
    if (auto* label = qobject_cast<QLabel*>(o)) return S(label->text());
    // Buttons and tabs may carry an Alt+letter mark, which is no part of the caption.
    if (auto* button = qobject_cast<QAbstractButton*>(o)) return WithoutMnemonic(S(button->text()));
    if (auto* box = qobject_cast<QGroupBox*>(o)) return S(box->title());
    // The status bar's caption is the text of its TStatusTextPanel, empty when it has none.
    if (kind_ == TControlKind::ckStatusBar) {
        TStatusTextPanel* panel = TextPanelOf(o);
        return panel != nullptr ? S(panel->Text()) : std::string();
    }
    if (kind_ == TControlKind::ckForm) return S(Widget()->windowTitle());
    if (kind_ == TControlKind::ckTabSheet) {
        QTabWidget* tabs = TabWidgetOf(Widget());
        return WithoutMnemonic(S(tabs->tabText(tabs->indexOf(Widget()))));
    }
    return {};
}

void TQtControl::SetCaption(const std::string& text) {
    QObject* o = object_.data();
    // A screen reader names the control by its caption, else by its hint.
    if (QWidget* w = Widget(); w != nullptr && !text.empty()) w->setAccessibleName(Q(text));
    if (auto* label = qobject_cast<QLabel*>(o))
        label->setText(Q(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(o))
        button->setText(Q(text).replace("&", "&&"));
    else if (auto* box = qobject_cast<QGroupBox*>(o))
        box->setTitle(Q(text));
    else if (kind_ == TControlKind::ckStatusBar) {
        if (TStatusTextPanel* panel = TextPanelOf(o)) panel->SetText(Q(text));
    } else if (kind_ == TControlKind::ckForm)
        Widget()->setWindowTitle(Q(text));
    else if (kind_ == TControlKind::ckTabSheet) {
        QTabWidget* tabs = TabWidgetOf(Widget());
        tabs->setTabText(tabs->indexOf(Widget()), Q(text).replace("&", "&&"));
    }
}

// Unlike SetCaption, the text goes in unescaped so its & marks the Alt letter; other kinds ignore
// it.
void TQtControl::SetMarkedCaption(const std::string& marked) {
    if (auto* button = qobject_cast<QAbstractButton*>(object_.data())) {
        button->setText(Q(marked));
    } else if (kind_ == TControlKind::ckTabSheet) {
        QTabWidget* tabs = TabWidgetOf(Widget());
        tabs->setTabText(tabs->indexOf(Widget()), Q(marked));
    }
}

std::string TQtControl::Hint() const { return Widget() != nullptr ? S(Widget()->toolTip()) : std::string(); }

void TQtControl::SetHint(const std::string& text) {
    QWidget* w = Widget();
    if (w == nullptr) return;
    w->setToolTip(Q(text));
    w->setAccessibleDescription(Q(text));
    // The hint names the control to a screen reader only while it has no caption.
    if (Caption().empty()) w->setAccessibleName(Q(text));
}

std::vector<std::string> TQtControl::Items() const {
    std::vector<std::string> items;
    if (auto* combo = qobject_cast<QComboBox*>(object_.data())) {
        for (int i = 0; i < combo->count(); ++i) items.push_back(S(combo->itemText(i)));
    } else if (kind_ == TControlKind::ckRadioGroup) {
        for (QAbstractButton* button : ButtonGroupOf(static_cast<QGroupBox*>(Widget()))->buttons())
            items.push_back(S(button->text()));
    }
    return items;
}

void TQtControl::SetItems(const std::vector<std::string>& items) {
    if (auto* combo = qobject_cast<QComboBox*>(object_.data())) {
        // Blocked so clearing and refilling fire no index-change signals; the box then has no
        // selection.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const std::string& item : items) combo->addItem(Q(item));
        combo->setCurrentIndex(-1);
        FitListToItems(combo);
        return;
    }
    if (kind_ != TControlKind::ckRadioGroup) return;
    // The selection stays, lowered to the last item when fewer remain.
    auto* box = static_cast<QGroupBox*>(Widget());
    // Read before the buttons are deleted: item 3 selected with two new items gives 1, no
    // selection (-1) stays -1, and an empty list gives -1.
    const int selected = std::min(ItemIndex(), static_cast<int>(items.size()) - 1);
    QButtonGroup* group = ButtonGroupOf(box);
    const QSignalBlocker blocker(group);
    // Every old button is removed and deleted, then one radio button per item is made, with an id
    // equal to its position.
    for (QAbstractButton* button : group->buttons()) {
        group->removeButton(button);
        delete button;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(Q(items[i]), box);
        button->setObjectName(box->objectName() + "Item" + QString::number(i));
        group->addButton(button, static_cast<int>(i));
        // A button added to a box already on screen stays hidden until shown.
        button->show();
    }
    ArrangeRadioButtons(box);
    SetItemIndex(selected);
}

void TQtControl::SetItemIcons(const std::vector<std::string>& iconNames) {
    auto* combo = qobject_cast<QComboBox*>(object_.data());
    if (combo == nullptr) return;
    // Unknown theme names get the style's hard-drive icon; surplus names or items are ignored.
    const QIcon fallback = combo->style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (int i = 0; i < combo->count() && i < static_cast<int>(iconNames.size()); ++i)
        combo->setItemIcon(i, QIcon::fromTheme(Q(iconNames[static_cast<size_t>(i)]), fallback));
    FitListToItems(combo);
}

int TQtControl::ItemIndex() const {
    if (auto* combo = qobject_cast<QComboBox*>(object_.data())) return combo->currentIndex();
    if (kind_ == TControlKind::ckRadioGroup) {
        const QButtonGroup* group = ButtonGroupOf(static_cast<QGroupBox*>(Widget()));
        // The checked button's id is its item position; -1 when none is checked.
        return group->checkedButton() != nullptr ? group->id(group->checkedButton()) : -1;
    }
    return -1;
}

void TQtControl::SetItemIndex(int index) {
    if (auto* combo = qobject_cast<QComboBox*>(object_.data())) {
        const QSignalBlocker blocker(combo);
        // An index past the last item clears the selection.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
        return;
    }
    if (kind_ != TControlKind::ckRadioGroup) return;
    QButtonGroup* group = ButtonGroupOf(static_cast<QGroupBox*>(Widget()));
    const QSignalBlocker blocker(group);
    // -1, or an index past the items, finds no button, and the selection is cleared below.
    QAbstractButton* target = group->button(index);
    if (target != nullptr) {
        target->setChecked(true);
        return;
    }
    // No selection: an exclusive group will not uncheck its last button.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons()) button->setChecked(false);
    group->setExclusive(true);
}

bool TQtControl::Checked() const {
    auto* button = qobject_cast<QAbstractButton*>(object_.data());
    return button != nullptr && button->isChecked();
}

void TQtControl::SetChecked(bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(object_.data())) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

int TQtControl::Position() const {
    auto* bar = qobject_cast<QProgressBar*>(object_.data());
    return bar != nullptr ? bar->value() : 0;
}

void TQtControl::SetPosition(int position) {
    if (auto* bar = qobject_cast<QProgressBar*>(object_.data()))
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

bool TQtControl::Enabled() const {
    // For a timer, enabled means running; SetEnabled starts or stops it.
    if (auto* timer = qobject_cast<QTimer*>(object_.data())) return timer->isActive();
    return Widget() != nullptr && Widget()->isEnabled();
}

void TQtControl::SetEnabled(bool enabled) {
    if (auto* timer = qobject_cast<QTimer*>(object_.data())) {
        if (enabled)
            timer->start();
        else
            timer->stop();
    } else if (QWidget* w = Widget()) {
        w->setEnabled(enabled);
    }
}

// The designed visibility, whether or not the window is on screen yet.
bool TQtControl::Visible() const { return Widget() != nullptr && !Widget()->isHidden(); }

void TQtControl::SetVisible(bool visible) {
    if (QWidget* w = Widget()) w->setVisible(visible);
}

int TQtControl::Width() const { return Widget() != nullptr ? Widget()->width() : 0; }

void TQtControl::SetWidth(int width) {
    if (QWidget* w = Widget()) w->resize(width, w->height());
}

std::vector<IControl*> TQtControl::Children() const {
    std::vector<IControl*> children;
    QWidget* w = Widget();
    // A radio group's buttons are its items, not children; a destroyed object has none.
    if (w == nullptr || kind_ == TControlKind::ckRadioGroup) return children;
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // A tab widget's children are its pages in tab order, not its internal stack and tab bar.
        for (int i = 0; i < tabs->count(); ++i) children.push_back(owner_.FindObject(tabs->widget(i)));
        return children;
    }
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString name = child->objectName();
        // Skipped: unnamed widgets, which Find cannot look up, Qt's qt_-named internals, and the
        // status text panel, whose text is the bar's caption.
        if (name.isEmpty() || name.startsWith("qt_") || qobject_cast<TStatusTextPanel*>(child)) continue;
        children.push_back(owner_.FindObject(child));
    }
    return children;
}

TQtControl& TQtControls::Find(const std::string& name) {
    const auto found = controls_.find(name);
    if (found != controls_.end()) return *found->second;
    // The form matches its own name; other names are searched among all its descendants.
    QObject* object = form_->objectName() == Q(name) ? form_ : form_->findChild<QObject*>(Q(name));
    if (object == nullptr) throw std::logic_error("the form has no control named " + name);
    // Adapters live as long as this object, held by pointer in the map, so returned references
    // stay valid as more are added.
    return *controls_.emplace(name, std::make_unique<TQtControl>(object, *this)).first->second;
}

// Looked up by object name, so objects sharing a name share one adapter.
TQtControl* TQtControls::FindObject(QObject* object) { return &Find(S(object->objectName())); }

}  // namespace orvella
