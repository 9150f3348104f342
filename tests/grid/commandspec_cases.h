#pragma once
// Command specs and the controls they leave shown, applied to a bar in its start state.
// Shared by the test of the parser over a plain map and the test of the real bar.

#include <QStringList>

struct SpecCase
{
    const char *spec;
    // Exactly these shown (exact = true) or at least these shown and the others of
    // `hidden` hidden.
    bool exact;
    QStringList shown;
    QStringList hidden;
};

inline QStringList ReadOnlySet()
{
    return {"lRec", "btFirst", "btPrior", "btNext", "btLast", "btSearch", "btFilter", "btFilterDel",
            "btRefresh", "btTool", "mnSetBook", "mnGoBook", "mnExport", "mnExcel", "mnCopy", "mnCopyAll"};
}
inline QStringList WriteMinusSet() { return ReadOnlySet() + QStringList{"btInsert", "btDelete", "btCancel", "btPost"}; }
inline QStringList WriteSet() { return WriteMinusSet() + QStringList{"mnDuplicate", "mnImport", "mnPaste"}; }
inline QStringList WritePlusSet() { return WriteSet() + QStringList{"mnSet", "mnChg", "mnDelAll"}; }

inline const QList<SpecCase> &SpecCases()
{
    static const QList<SpecCase> cases = {
        // presets
        {"r", true, ReadOnlySet(), {}},
        {"ro", true, ReadOnlySet(), {}},
        {"R", true, ReadOnlySet(), {}},   // presets ignore the token's sign
        {"w", true, WriteSet(), {}},
        {"wr", true, WriteSet(), {}},
        {"w-", true, WriteMinusSet(), {}},
        {"w+", true, WritePlusSet(), {}},
        {"w*", true, WritePlusSet(), {}},
        {"*", true, {}, {}},
        {"all,*", true, {}, {}},
        // signs from letter case and from "+" / "-"
        {"*,Nav", true, {"btFirst", "btPrior", "btNext", "btLast"}, {}},
        {"All,nav", false, {"btTNav", "btTFirst", "btCut", "btHelp", "btClose", "mnReorg", "lRec"},
         {"btFirst", "btPrior", "btNext", "btLast"}},
        {"*,+nav", true, {"btFirst", "btPrior", "btNext", "btLast"}, {}},
        {"All,-Nav", false, {"btSearch"}, {"btFirst", "btPrior", "btNext", "btLast"}},
        {"*,+-Nav", true, {}, {}},
        {"*,-+Nav", true, {}, {}},
        {"*,++Nav", true, {}, {}},
        {"*,ÄNav", true, {}, {}},   // "änav" is no known word
        {"*,NAVÄ", true, {"btFirst", "btPrior", "btNext", "btLast"}, {}},
        {"All,navÄ", false, {}, {"btFirst", "btLast"}},   // only A to Z give the sign
        // prefixes and whole words
        {"*,Up", true, {"btUp", "btDown"}, {}},
        {"*,Down", true, {"btUp", "btDown"}, {}},
        {"*,Update", true, {"btUpdate"}, {}},
        {"*,Delx", true, {"btDelete", "mnDelAll"}, {}},
        {"*,DelAll", true, {"btDelete", "mnDelAll"}, {}},
        {"w+,del", false, {"btInsert"}, {"btDelete", "mnDelAll"}},
        {"*,Delete", true, {"btDelete"}, {}},
        {"*,Post", true, {"btPost"}, {}},
        {"*,Posting", true, {}, {}},
        {"*,Close", true, {"btClose"}, {}},
        {"*,Exit", true, {"btClose"}, {}},
        {"*,Record,Search,Filter,Sorted,Refresh,Insert,Cancel", true,
         {"lRec", "btSearch", "btFilter", "btFilterDel", "btSort", "btRefresh", "btInsert", "btCancel"}, {}},
        {"*,Dup,Set,Chg,Book,Tool", true, {"mnDuplicate", "mnSet", "mnChg", "mnSetBook", "mnGoBook", "btTool"}, {}},
        {"*,Tools", true, {}, {}},
        {"*,Import", true, {"mnImport", "mnPaste"}, {}},
        {"*,Past", true, {"mnPaste"}, {}},
        {"*,Excel", true, {"mnExcel"}, {}},
        {"*,Print", true, {"mnPrint"}, {}},
        {"*,Prn", true, {"mnPrint"}, {}},
        // "exp" and "cop": the copy items follow the export item, whatever their own sign
        {"Exp", false, {"mnExport", "mnCopy", "mnCopyAll"}, {}},
        {"w,-exp", false, {"mnExcel"}, {"mnExport", "mnCopy", "mnCopyAll"}},
        {"*,Exp,-cop", true, {"mnExport", "mnCopy", "mnCopyAll"}, {}},
        {"*,Copy", true, {}, {}},
        {"All,-exp,Cpy", false, {"mnExcel"}, {"mnExport", "mnCopy", "mnCopyAll"}},
        // odd specs: ignored without harm
        {"", false, {"btFirst", "btPost", "mnDuplicate"}, {"btSort", "btUpdate", "mnSet"}},
        {",,,", false, {"btFirst", "btPost"}, {"btSort"}},
        {"*,,Nav,,", true, {"btFirst", "btPrior", "btNext", "btLast"}, {}},
        {"*, Nav", true, {}, {}},
        {"*,Unknown,XYZ,-,+,@", true, {}, {}},
        {"r,r,r", true, ReadOnlySet(), {}},
    };
    return cases;
}
