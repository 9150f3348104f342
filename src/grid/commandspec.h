#pragma once
// Command specs: comma-separated tokens that show and hide the buttons and menu items of a
// navigator bar ("w", "r,Ins", "-Nav", "All"). A token's letter case carries its sign: one
// upper-case letter shows, none hides; a leading "+" or "-" overrides that. Presets expand to
// specs of their own; the element rules set named controls. Unknown words are ignored.
// No widget headers: the fuzzer and the tests drive it through a plain map.

#include <QHash>
#include <QString>
#include <QStringList>

// The controls a spec acts on, by component name ("btFirst", "mnExport", "lRec").
class CommandSpecTarget
{
public:
    virtual ~CommandSpecTarget() = default;
    virtual bool isShown(const QString &name) const = 0;
    virtual void setShown(const QString &name, bool on) = 0;
    // Every control the owner has, separators and placeholders included.
    virtual void setAllShown(bool on) = 0;
};

void ApplyCommandSpec(const QString &spec, CommandSpecTarget &target);

// The component names of a navigator bar, toolbar left to right then the tools menu top to
// bottom; separators are "btTNav", "btTMut", "btTFirst" and "mnSep1" … "mnSep6".
const QStringList &NavigatorControlNames();
// The visibility of a bar before any spec was applied.
bool NavigatorShownAtStart(const QString &name);

// A target over a name → visibility map, as a bar without widgets.
class VisibilityMap : public CommandSpecTarget
{
public:
    VisibilityMap();   // the navigator's controls in their start state
    bool isShown(const QString &name) const override { return shown.value(name); }
    void setShown(const QString &name, bool on) override { shown[name] = on; }
    void setAllShown(bool on) override;
    QStringList visibleNames() const;   // in NavigatorControlNames() order
    QHash<QString, bool> shown;
};
