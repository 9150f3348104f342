/*
 * Runs each shared command-spec case against a plain visibility map instead of the real bar, so
 * the parser's rules are checked without widgets. ExpectCase walks the bar's full list of control
 * names and compares each with the case, and the test also requires the map to end with exactly as
 * many entries as the bar has controls.
 */
#include "grid/commandspec.h"
#include "commandspec_cases.h"

#include <gtest/gtest.h>

namespace {

// Checks one case against a target; names are the bar's component names.
void ExpectCase(const SpecCase &c, const std::function<bool(const QString &)> &shown)
{
    for (const QString &n : NavigatorControlNames()) {
        if (c.exact) {
            EXPECT_EQ(shown(n), c.shown.contains(n)) << "spec \"" << c.spec << "\", control " << n.toStdString();
        } else if (c.shown.contains(n)) {
            EXPECT_TRUE(shown(n)) << "spec \"" << c.spec << "\", control " << n.toStdString();
        } else if (c.hidden.contains(n)) {
            EXPECT_FALSE(shown(n)) << "spec \"" << c.spec << "\", control " << n.toStdString();
        }
    }
}

}   // namespace

TEST(CommandSpec, CasesOverPlainMap)
{
    for (const SpecCase &c : SpecCases()) {
        // A fresh map for each case keeps one spec's rules from carrying into the next.
        VisibilityMap map;
        ApplyCommandSpec(QString::fromUtf8(c.spec), map);
        ExpectCase(c, [&](const QString &n) { return map.isShown(n); });
        // Rules name only controls the bar has.
        EXPECT_EQ(map.shown.size(), NavigatorControlNames().size()) << c.spec;
    }
}
