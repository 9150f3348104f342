/*
 * Turns a comma-separated command spec into show and hide calls on a CommandSpecTarget.
 * ApplyCommandSpec cuts the spec into tokens and ApplyToken handles them in order, so later tokens
 * override earlier ones. Each token's sign comes from its letter case and any leading + or -. The
 * token then goes through the all-controls case and the presets, which recurse into
 * ApplyCommandSpec, and then through three rule tables with hand-coded cases between them.
 * VisibilityMap is a target over a hash, seeded from the fixed navigator name list and its start
 * visibility.
 */
#include "grid/commandspec.h"

#include "common/texthelpers.h"

namespace {

// Prefix compares the key's first three letters and Whole compares the whole key, so every Prefix
// key must be three letters long or it can never match.
enum class Match { Prefix, Whole };

struct ElementRule
{
    const char *key;
    Match match;
    // Unused trailing slots are null and are skipped by ApplyRules.
    const char *controls[4];
};

// Rules that set controls to the token's sign, tried in this order; every match applies.
// "del", "up"/"dow", "exp" and "cop"/"cpy" need more than that and are handled in ApplyToken.
const ElementRule kRules[] = {
    {"rec", Match::Prefix, {"lRec"}},
    {"nav", Match::Prefix, {"btFirst", "btPrior", "btNext", "btLast"}},
    {"fil", Match::Prefix, {"btFilter", "btFilterDel"}},
    {"sea", Match::Prefix, {"btSearch"}},
    {"sor", Match::Prefix, {"btSort"}},
    {"ref", Match::Prefix, {"btRefresh"}},
    {"ins", Match::Prefix, {"btInsert"}},
    {"upd", Match::Prefix, {"btUpdate"}},
};
// Runs after the "del" code, so "delx" first sets btDelete through the "del" prefix and then sets
// mnDelAll through its own rule.
const ElementRule kRulesAfterDelete[] = {
    {"exi", Match::Prefix, {"btClose"}},
    {"clo", Match::Prefix, {"btClose"}},
    {"can", Match::Prefix, {"btCancel"}},
    {"post", Match::Whole, {"btPost"}},
    {"dup", Match::Prefix, {"mnDuplicate"}},
    {"set", Match::Prefix, {"mnSet"}},
    {"chg", Match::Prefix, {"mnChg"}},
    {"boo", Match::Prefix, {"mnSetBook", "mnGoBook"}},
    {"delx", Match::Whole, {"mnDelAll"}},
    {"delall", Match::Whole, {"mnDelAll"}},
    {"tool", Match::Whole, {"btTool"}},
};
const ElementRule kRulesAfterCopy[] = {
    {"exc", Match::Prefix, {"mnExcel"}},
    {"imp", Match::Prefix, {"mnImport", "mnPaste"}},
    {"past", Match::Whole, {"mnPaste"}},
    {"pri", Match::Prefix, {"mnPrint"}},
    {"prn", Match::Whole, {"mnPrint"}},
};

struct Preset
{
    const char *keys[2];
    const char *expansion;
};
// Each preset is found by either of its keys and expands to a spec that may name a smaller preset:
// "w+" runs "w", which runs "r", and "r" names none, so the chain ends.
const Preset kPresets[] = {
    {{"r", "ro"}, "*,Rec,Nav,Sea,Fil,Ref,Tool,Exp,Exc,Book"},
    {{"w", "wr"}, "r,Ins,Del,Can,Post,Dup,Imp"},
    {{"w-", nullptr}, "r,Ins,Del,Can,Post"},
    {{"w+", "w*"}, "w,Delx,Set,Chg"},
};

bool Matches(const ElementRule &rule, const QString &key, const QString &prefix)
{
    const QLatin1String k(rule.key);
    return rule.match == Match::Whole ? key == k : prefix == k;
}

void ApplyRules(const ElementRule *begin, const ElementRule *end, const QString &key, bool sign,
                CommandSpecTarget &target)
{
    const QString prefix = key.left(3);
    for (const ElementRule *r = begin; r != end; ++r)
        if (Matches(*r, key, prefix))
            for (const char *c : r->controls)
                if (c)
                    target.setShown(QLatin1String(c), sign);
}

bool HasUpperAscii(const QString &text)
{
    for (QChar c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            return true;
    return false;
}

void ApplyToken(const QString &token, CommandSpecTarget &target)
{
    // Sign from case: "Nav" shows and "nav" hides; "-Nav" becomes "nav" with sign false, and
    // "+nav" becomes "nav" with sign true.
    bool sign = HasUpperAscii(token);
    QString key = token.toLower();
    if (key.startsWith(QLatin1Char('+'))) {
        key.remove(0, 1);
        sign = true;
    }
    if (key.startsWith(QLatin1Char('-'))) {
        key.remove(0, 1);
        sign = false;
    }

    // "All" shows every control, while "*" alone hides them because it has no capital letter; "+*"
    // shows them.
    if (key == QLatin1String("*") || key == QLatin1String("all"))
        target.setAllShown(sign);
    // A preset's own sign does not matter, since its expansion sets signs through its own tokens;
    // the rules below still run with the preset key, which matches none of them.
    for (const Preset &p : kPresets)
        for (const char *k : p.keys)
            if (k && key == QLatin1String(k))
                ApplyCommandSpec(QLatin1String(p.expansion), target);

    ApplyRules(std::begin(kRules), std::end(kRules), key, sign, target);
    QString prefix = key.left(3);
    // Any "del" word sets btDelete; hiding it also hides mnDelAll, but showing it leaves mnDelAll
    // as it was.
    if (prefix == QLatin1String("del")) {
        target.setShown(QStringLiteral("btDelete"), sign);
        if (!sign)
            target.setShown(QStringLiteral("mnDelAll"), false);
    }
    // "up" must be the whole key because "upd" belongs to the update rule; a "dow" prefix covers
    // "down".
    if (key == QLatin1String("up") || prefix == QLatin1String("dow")) {
        target.setShown(QStringLiteral("btUp"), sign);
        target.setShown(QStringLiteral("btDown"), sign);
    }
    ApplyRules(std::begin(kRulesAfterDelete), std::end(kRulesAfterDelete), key, sign, target);
    if (prefix == QLatin1String("exp")) {
        target.setShown(QStringLiteral("mnExport"), sign);
        key = QStringLiteral("cpy");   // the copy items follow the export item
        prefix = key;
    }
    // mnCopy takes mnExport's current state and mnCopyAll then takes mnCopy's, whatever the
    // token's sign.
    if (prefix == QLatin1String("cop") || key == QLatin1String("cpy")) {
        target.setShown(QStringLiteral("mnCopy"), target.isShown(QStringLiteral("mnExport")));
        target.setShown(QStringLiteral("mnCopyAll"), target.isShown(QStringLiteral("mnCopy")));
    }
    ApplyRules(std::begin(kRulesAfterCopy), std::end(kRulesAfterCopy), key, sign, target);
}

}   // namespace

void ApplyCommandSpec(const QString &spec, CommandSpecTarget &target)
{
    QString rest = spec;
    QString token;
    while (!rest.isEmpty()) {
        // The loop ends only once CutToken has taken the last token out of rest; an empty token
        // between commas matches nothing.
        CutToken(rest, QStringLiteral(","), token);
        ApplyToken(token, target);
    }
}

const QStringList &NavigatorControlNames()
{
    // The order here is the order of visibleNames.
    static const QStringList names = {
        QStringLiteral("lRec"), QStringLiteral("btTNav"), QStringLiteral("btFirst"), QStringLiteral("btPrior"),
        QStringLiteral("btNext"), QStringLiteral("btLast"), QStringLiteral("btSearch"), QStringLiteral("btFilter"),
        QStringLiteral("btFilterDel"), QStringLiteral("btSort"), QStringLiteral("btRefresh"), QStringLiteral("btTMut"),
        QStringLiteral("btInsert"), QStringLiteral("btUpdate"), QStringLiteral("btDelete"), QStringLiteral("btTool"),
        QStringLiteral("btCancel"), QStringLiteral("btPost"), QStringLiteral("btTFirst"), QStringLiteral("btPrint"),
        QStringLiteral("btCut"), QStringLiteral("btCopy"), QStringLiteral("btPaste"), QStringLiteral("btNew"),
        QStringLiteral("btOpen"), QStringLiteral("btSave"), QStringLiteral("btHelp"), QStringLiteral("btUp"),
        QStringLiteral("btDown"), QStringLiteral("btClose"),
        QStringLiteral("mnDuplicate"), QStringLiteral("mnSep1"), QStringLiteral("mnSet"), QStringLiteral("mnChg"),
        QStringLiteral("mnDelAll"), QStringLiteral("mnSep2"), QStringLiteral("mnSetBook"), QStringLiteral("mnGoBook"),
        QStringLiteral("mnSep3"), QStringLiteral("mnExport"), QStringLiteral("mnExcel"), QStringLiteral("mnImport"),
        QStringLiteral("mnSep4"), QStringLiteral("mnCopy"), QStringLiteral("mnCopyAll"), QStringLiteral("mnPaste"),
        QStringLiteral("mnSep5"), QStringLiteral("mnBackup"), QStringLiteral("mnRestore"), QStringLiteral("mnSep6"),
        QStringLiteral("mnPrint"), QStringLiteral("mnReorg"),
    };
    return names;
}

bool NavigatorShownAtStart(const QString &name)
{
    // Any name not in this list counts as shown, including names outside NavigatorControlNames.
    static const QStringList hidden = {
        QStringLiteral("btSort"), QStringLiteral("btUpdate"), QStringLiteral("btTFirst"), QStringLiteral("btPrint"),
        QStringLiteral("btCut"), QStringLiteral("btCopy"), QStringLiteral("btPaste"), QStringLiteral("btNew"),
        QStringLiteral("btOpen"), QStringLiteral("btSave"), QStringLiteral("btHelp"), QStringLiteral("btUp"),
        QStringLiteral("btDown"), QStringLiteral("btClose"), QStringLiteral("mnSet"), QStringLiteral("mnChg"),
        QStringLiteral("mnDelAll"), QStringLiteral("mnBackup"), QStringLiteral("mnRestore"), QStringLiteral("mnPrint"),
        QStringLiteral("mnReorg"),
    };
    return !hidden.contains(name);
}

VisibilityMap::VisibilityMap()
{
    for (const QString &n : NavigatorControlNames())
        shown[n] = NavigatorShownAtStart(n);
}

void VisibilityMap::setAllShown(bool on)
{
    // Only names already in the hash change: the navigator names and any set since.
    for (auto it = shown.begin(); it != shown.end(); ++it)
        it.value() = on;
}

QStringList VisibilityMap::visibleNames() const
{
    QStringList out;
    for (const QString &n : NavigatorControlNames())
        if (shown.value(n))
            out << n;
    return out;
}
