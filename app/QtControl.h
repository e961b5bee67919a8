#pragma once
// The window's controls, seen through the rules' interface: one adapter per
// named Qt object. Setters block the widget's signals, so that a change made
// by the program fires nothing; the rules decide what counts as a click.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "window/Controls.h"

class QGroupBox;

namespace orvella {

class TQtControls;

// Lays a radio group's items out again, after the group changed its size.
void ArrangeRadioButtons(QGroupBox* box);

class TQtControl : public IControl {
public:
    TQtControl(QObject* object, TQtControls& owner);

    std::string Name() const override;
    TControlKind Kind() const override { return kind_; }
    std::string Caption() const override;
    void SetCaption(const std::string& text) override;
    // A button's or tab's caption with its Alt+letter mark, as WithMnemonics gives it.
    void SetMarkedCaption(const std::string& marked);
    std::string Hint() const override;
    void SetHint(const std::string& text) override;
    std::vector<std::string> Items() const override;
    void SetItems(const std::vector<std::string>& items) override;
    void SetItemIcons(const std::vector<std::string>& iconNames) override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;
    bool Checked() const override;
    void SetChecked(bool checked) override;
    int Position() const override;
    void SetPosition(int position) override;
    bool Enabled() const override;
    void SetEnabled(bool enabled) override;
    bool Visible() const override;
    void SetVisible(bool visible) override;
    int Width() const override;
    void SetWidth(int width) override;
    std::vector<IControl*> Children() const override;

    QObject* Object() const { return object_; }

private:
    QWidget* Widget() const { return qobject_cast<QWidget*>(object_.data()); }

    QPointer<QObject> object_;
    TQtControls& owner_;
    TControlKind kind_;
};

// The named controls of one form, found by object name.
class TQtControls {
public:
    explicit TQtControls(QWidget* form) : form_(form) {}
    // Raises an error for a name the form does not have.
    TQtControl& Find(const std::string& name);
    TQtControl* FindObject(QObject* object);

private:
    QWidget* form_;
    std::map<std::string, std::unique_ptr<TQtControl>> controls_;
};

}  // namespace orvella
