#include "common/showerrors.h"
#include "support/scripted.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// An error class of a higher layer, with its message as the toolkit's record error has it.
struct LayerError
{
    QString text;
    const QString &message() const { return text; }
};

} // namespace

TEST(ShowErrors, ShowsPlatformAndNamedErrorsAndPassesOthersOn)
{
    ScriptedResponder r;
    int ran = 0;
    EXPECT_TRUE(ShowErrors([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(r.messages.isEmpty());

    EXPECT_FALSE(ShowErrors([] { throw DbError(QStringLiteral("Feld 'Title' muss einen Wert haben")); }));
    ASSERT_EQ(r.messages.size(), 1);
    EXPECT_EQ(r.messages[0].text, QStringLiteral("Feld 'Title' muss einen Wert haben"));
    EXPECT_EQ(r.messages[0].type, MsgType::Error);
    EXPECT_EQ(r.messages[0].buttons, mbOK);

    EXPECT_FALSE(ShowErrors<LayerError>([] { throw LayerError{QStringLiteral("Titel fehlt!")}; }));
    EXPECT_EQ(r.messages.last().text, QStringLiteral("Titel fehlt!"));
    EXPECT_FALSE(ShowErrors<LayerError>([] { throw DbError(QStringLiteral("gesperrt")); }));
    EXPECT_EQ(r.messages.last().text, QStringLiteral("gesperrt"));

    // What the caller does not name is no error to show here.
    EXPECT_THROW(ShowErrors([] { throw LayerError{QStringLiteral("weiter")}; }), LayerError);
    EXPECT_THROW(ShowErrors<LayerError>([] { throw std::logic_error("weiter"); }), std::logic_error);
    EXPECT_EQ(r.messages.size(), 3);
}
