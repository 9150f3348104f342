/*
 * Checks IniFile against files in a temporary folder. Each test writes raw bytes through IniOnDisk
 * and loads them, then checks the parsed lines, sections and key lookups, or edits, saves and
 * compares the bytes on disk. IniOnDisk must outlive the IniFile objects it loads, because its
 * temporary folder and the file in it go away with it.
 */
#include "platform/settings/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct IniOnDisk
{
    QTemporaryDir dir;
    // Initialised after dir, since members are built in declaration order; every load of one
    // IniOnDisk reuses this single path and overwrites the file.
    QString name = dir.filePath(QStringLiteral("test.ini"));

    // Writes the bytes unchanged, so the test controls every line end, then loads them; a failed
    // open or load is reported but does not stop the test, and the IniFile is returned either way.
    IniFile load(const QByteArray &text) const
    {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        IniFile ini(name);
        EXPECT_TRUE(ini.load());
        return ini;
    }
    QByteArray bytes() const
    {
        QFile f(name);
        // A missing or unreadable file gives an empty array rather than a failure.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(IniFile, SplitsLinesAtEveryKindOfLineEnd)
{
    // A lone CR, a lone LF and CR LF each end one line, but LF CR counts as two line ends, as the
    // "a\n\rb" case shows; a line end at the very end adds no empty line, while a lone "\n" is one
    // empty line.
    const struct
    {
        QByteArray text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"\n", {""}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "", "b"}},
        {"a\n\r\nb\n\n", {"a", "", "b", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {QByteArray("x\0y\r\nz", 6), {"xy", "z"}},   // NUL dropped, the line kept
    };
    IniOnDisk disk;
    // One IniOnDisk serves all cases, and each load overwrites the same file.
    for (const auto &c : cases)
        EXPECT_EQ(disk.load(c.text).lines(), c.lines) << c.text.toStdString();
}

TEST(IniFile, FindsSectionsAndKeysAsTheProfileFunctionsDo)
{
    IniOnDisk disk;
    // Section names are trimmed and text after the closing bracket is ignored; a header behind ';'
    // is no section, and the line with nothing before '=' is no key.
    const IniFile ini = disk.load("; [Comment]\r\n"
                                  "  [ Main ]  trailing\r\n"
                                  "Key = value \r\n"
                                  ";Key=commented\r\n"
                                  "=no key\r\n"
                                  "Quoted=\"  a b  \"\r\n"
                                  "Single='x'\r\n"
                                  "Half=\"x\r\n"
                                  "[ÄRGER]\r\n"
                                  "k=umlaut\r\n"
                                  "[main]\r\n"
                                  "Key=second section of the same name\r\n");
    EXPECT_EQ(ini.sections(), QStringList({"Main", "ÄRGER", "main"}));
    // Lookups ignore case in both section and key, also for non-ASCII letters; of two sections
    // with one name, the first answers.
    EXPECT_EQ(ini.readString("MAIN", "key", "d"), "value");
    // Matching quotes of either kind are stripped and the spaces inside kept; a lone opening quote
    // stays part of the value.
    EXPECT_EQ(ini.readString("Main", "Quoted", "d"), "  a b  ");
    EXPECT_EQ(ini.readString("Main", "Single", "d"), "x");
    EXPECT_EQ(ini.readString("Main", "Half", "d"), "\"x");
    EXPECT_EQ(ini.readString("ärger", "K", "d"), "umlaut");
    EXPECT_EQ(ini.readString("Comment", "Key", "d"), "d");
    // Only the first section called main is listed, without the commented key and the line with an
    // empty key.
    EXPECT_EQ(ini.keys("main"), QStringList({"Key", "Quoted", "Single", "Half"}));
}

TEST(IniFile, EditsMoveLinesAndKeepEveryOtherLine)
{
    IniOnDisk disk;
    IniFile ini = disk.load("; notes\n[A]\nx=1\n\n[B]\ny=2\n[C]\nz=3\n");
    ini.writeString("A", "new", "line\nbreak");   // inserted into A: the later sections move
    ini.writeString("B", "y", "20");
    ini.writeString("D", "w", "4");
    EXPECT_EQ(ini.readString("C", "z", ""), "3");
    EXPECT_EQ(ini.readString("B", "y", ""), "20");
    // The line break in the written value comes back as a space, so one value stays on one line.
    EXPECT_EQ(ini.readString("A", "new", ""), "line break");
    ini.eraseSection("B");
    ini.deleteKey("A", "x");
    EXPECT_EQ(ini.readString("C", "z", ""), "3");
    EXPECT_EQ(ini.readString("D", "w", ""), "4");
    EXPECT_FALSE(ini.hasKey("B", "y"));
    ini.save();
    // Saving ends every line with CR LF. Erasing B removes its header and its key, but the blank
    // line above it belongs to A and stays. The new section D is appended after a blank line.
    EXPECT_EQ(disk.bytes(), "; notes\r\n[A]\r\nnew=line break\r\n\r\n[C]\r\nz=3\r\n\r\n[D]\r\nw=4\r\n");
    // A written line that reads as a header ("[E]=" does) is one at once, as after a reload.
    ini.writeString("C", "[E]", "");
    ini.save();
    IniFile reloaded(disk.name);
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(ini.sections(), QStringList({"A", "C", "E", "D"}));
    EXPECT_EQ(reloaded.sections(), ini.sections());
    EXPECT_EQ(ini.readString("D", "w", ""), "4");
}
