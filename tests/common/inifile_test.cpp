#include "common/inifile.h"

#include "common/texthelpers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct IniOnDisk
{
    QTemporaryDir dir;
    QString name = dir.filePath(QStringLiteral("test.ini"));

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
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The lines of a file as the program's text reader sees them: decoded as a whole, NULs dropped,
// split at every kind of line end, no line after a final line end.
QStringList decodedLines(const QByteArray &bytes)
{
    QString text = DecodeText(bytes);
    text.remove(QChar(0));
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(IniFile, SplitsLinesAtEveryKindOfLineEnd)
{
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
    for (const auto &c : cases)
        EXPECT_EQ(disk.load(c.text).lines(), c.lines) << c.text.toStdString();
}

TEST(IniFile, FindsSectionsAndKeysAsTheProfileFunctionsDo)
{
    IniOnDisk disk;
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
    EXPECT_EQ(ini.readString("MAIN", "key", "d"), "value");
    EXPECT_EQ(ini.readString("Main", "Quoted", "d"), "  a b  ");
    EXPECT_EQ(ini.readString("Main", "Single", "d"), "x");
    EXPECT_EQ(ini.readString("Main", "Half", "d"), "\"x");
    EXPECT_EQ(ini.readString("ärger", "K", "d"), "umlaut");
    EXPECT_EQ(ini.readString("Comment", "Key", "d"), "d");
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
    EXPECT_EQ(ini.readString("A", "new", ""), "line break");
    ini.eraseSection("B");
    ini.deleteKey("A", "x");
    EXPECT_EQ(ini.readString("C", "z", ""), "3");
    EXPECT_EQ(ini.readString("D", "w", ""), "4");
    EXPECT_FALSE(ini.hasKey("B", "y"));
    ini.save();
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

TEST(IniFile, KeysStartingWithAZeroWidthNoBreakSpaceSurviveAWrite)
{
    // U+FEFF inside a file is a character like any other; written at the start of a line it
    // must not be taken for a byte-order mark when the file is read again.
    IniOnDisk disk;
    IniFile ini = disk.load("; c\r\n[S]\r\n\v\xEF\xBB\xBFKey=alt\r\n");
    const QString key = QStringLiteral("\uFEFFKey");
    ASSERT_EQ(ini.keys("S"), QStringList({key}));
    ini.writeString("S", key, "neu");
    ini.writeString("S", QStringLiteral("\uFEFFNew"), "2");
    ini.save();
    IniFile reloaded(disk.name);
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(reloaded.keys("S"), QStringList({key, QStringLiteral("\uFEFFNew")}));
    EXPECT_EQ(reloaded.readString("S", key, ""), "neu");
    EXPECT_EQ(reloaded.readString("S", QStringLiteral("\uFEFFNew"), ""), "2");
    // A mark at the very start of the file still is one.
    EXPECT_EQ(disk.load("\xEF\xBB\xBF[A]\r\nk=1\r\n").sections(), QStringList({"A"}));
}

TEST(IniFile, DecodesAsTheTextReaderDoes)
{
    // The encoding is only known once the whole file is seen, while section lines are found on
    // the way: a late byte that is not UTF-8 turns the whole file, early sections too, to
    // Windows-1252. The sequences on the edge of UTF-8 show whether its check agrees.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : QStringLiteral("[\u00C4]\r\nk=\u00FC\r\n"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    const struct
    {
        QByteArray text;
        QStringList sections;
    } cases[] = {
        {"[\xC3\x84rger]\r\nk=\xC3\xBC\r\n", {"Ärger"}},
        {"[\xC4rger]\r\nk=\xFC\r\n", {"Ärger"}},
        {"[\xC3\x84rger]\r\nk=1\r\n[B]\r\nx=\xFC", {"\u00C3\u201Erger", "B"}},
        {"\xEF\xBB\xBF[A]\nk=\xC3\xA4\n", {"A"}},
        {"\xEF\xBB\xBF[A]\nk=\xFF\n", {"A"}},                 // marked UTF-8 stays UTF-8
        {utf16, {"Ä"}},
        {"\xC2\xA0[N]\nk=1\n", {"N"}},                          // no-break space before "["
        {"\xA0[N]\nk=1\n", {"N"}},
        {"\xE2\x80\x83[N]\nk=1\n", {"N"}},                      // em space
        {"[S]\r\nk=\xE2\x82\xAC\r\n", {"S"}},
        {"[S]\r\nk=\xF4\x8F\xBF\xBF\r\n", {"S"}},               // the highest code point
        {"[S]\r\nk=\xEF\xBF\xBE\r\n", {"S"}},                   // a noncharacter
        {"[S]\r\nk=\xC0\xAF\r\n", {"S"}},                       // overlong
        {"[S]\r\nk=\xE0\x9F\xBF\r\n", {"S"}},                   // overlong
        {"[S]\r\nk=\xED\xA0\x80\r\n", {"S"}},                   // surrogate
        {"[S]\r\nk=\xF4\x90\x80\x80\r\n", {"S"}},               // beyond U+10FFFF
        {"[S]\r\nk=\xE2\x82", {"S"}},                           // cut short at the end
    };
    IniOnDisk disk;
    for (const auto &c : cases) {
        const IniFile ini = disk.load(c.text);
        const QStringList expected = decodedLines(c.text);
        EXPECT_EQ(ini.sections(), c.sections) << c.text.toHex().constData();
        EXPECT_EQ(ini.readString(c.sections[0], "k", "d"), expected.value(1).mid(2)) << c.text.toHex().constData();
        EXPECT_EQ(ini.lines(), expected) << c.text.toHex().constData();
    }
}

TEST(IniFile, LinesAcrossTheReadsOfALargeFile)
{
    // Line ends and a section line around the 64 KiB the file is read in at a time, for every
    // kind of line end; the sections not looked into go to the saved file untouched.
    for (const QByteArray &end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        for (int at = 65530; at <= 65540; ++at) {
            QByteArray text = "; " + QByteArray(at - 2, 'x') + end + "[Here]" + end + "k=v" + end;
            for (int i = 0; text.size() < 140000; ++i)
                text += "[G" + QByteArray::number(i) + "]" + end + "c=" + QByteArray(i % 300, 'y') + end;
            text += "[Last]" + end + "key=1";
            IniOnDisk disk;
            IniFile ini = disk.load(text);
            ini.writeString("Last", "key", "2");
            ini.save();
            const QString label = QString::number(at) + QString::fromLatin1(end.toHex());
            QStringList lines = decodedLines(text);
            lines.last() = "key=2";
            EXPECT_EQ(disk.bytes(), (lines.join("\r\n") + "\r\n").toUtf8()) << label.toStdString();
            EXPECT_EQ(ini.readString("Here", "k", ""), "v") << label.toStdString();
            EXPECT_EQ(ini.lines(), lines) << label.toStdString();
        }
    }
}

TEST(IniFile, FileChangedInPlaceIsReadAgainWithTheUnsavedChanges)
{
    IniOnDisk disk;
    IniFile ini = disk.load("[A]\r\na=1\r\n[B]\r\nb=1\r\n[C]\r\nc=1\r\n");
    ini.writeString("A", "a", "2");
    // Another program rewrites the same file, shorter: the sections no longer stand where they did.
    {
        QFile f(disk.name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[B]\nb=3\n");
    }
    EXPECT_EQ(ini.readString("C", "c", "gone"), "gone");
    EXPECT_EQ(ini.readString("B", "b", ""), "3");
    EXPECT_EQ(ini.readString("A", "a", ""), "2");
    ini.save();
    EXPECT_EQ(disk.bytes(), "[B]\r\nb=3\r\n\r\n[A]\r\na=2\r\n");

    // A save puts a new file in place; sections not read before it are still read right, and
    // are written again as they were.
    ini = disk.load("[A]\r\na=1\r\n[B]\r\nb=1\r\n");
    ini.writeString("A", "a", "2");
    ini.save();
    ini.writeString("A", "a", "3");
    ini.save();
    EXPECT_EQ(ini.readString("B", "b", ""), "1");
    EXPECT_EQ(disk.bytes(), "[A]\r\na=3\r\n[B]\r\nb=1\r\n");
}
