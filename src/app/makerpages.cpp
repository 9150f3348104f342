/*
 * Builds the addresses of the maker's web pages from the [Web] section of the settings and opens
 * them. A page's own setting is used as it stands; otherwise Host, with a slash added, is followed
 * by the page's path. The info, donation and update-check addresses append query parameters built
 * from the program values, the build date and the title, which is encoded in CP1252 and URL form.
 * The Open functions pass an address to ShellOpen, or show a message naming the page and its
 * setting when none is set.
 */
#include "app/makerpages.h"

#include "app/startup.h"
#include "common/buildinfo.h"
#include "common/embed.h"
#include "common/messages.h"
#include "common/texthelpers.h"

#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

const QString webSection = QStringLiteral("Web");

// key is the page's setting name in [Web] and is also named in the message. path is appended to
// Host.
struct PageInfo
{
    const char *key;
    const char *path;
    const char *name;   // for the message when no address is set
};

const PageInfo &info(MakerPage page)
{
    // Indexed by int(page), so the rows must stay in the order of the MakerPage values.
    static const PageInfo pages[] = {
        {"Gateway", "gw/", "den Info-Dienst"},
        {"Homepage", "", "die Homepage"},
        {"Support", "support", "die Support-Seite"},
        {"Shop", "shop", "den Online-Shop"},
        {"Donate", "donate/", "die Spendenseite"},
        {"VersionCheck", "ver.php", "die Update-Prüfung"},
    };
    return pages[int(page)];
}

QString encoded(const QString &text)
{
    return QString::fromLatin1(UrlEncode(EncodeCp1252(text), false));
}

QString programTitle()
{
    return Prog().ProgTitle.isEmpty() ? Prog().AppTitle : Prog().ProgTitle;
}

// The result tells whether anything was opened; the callers in this file ignore it.
bool openAddress(const QString &address, MakerPage page)
{
    if (address.isEmpty()) {
        MessageByKind(QStringLiteral("Für %1 ist keine Adresse eingestellt./n"
                                     "(Einstellung \"%2\" oder \"Host\" im Abschnitt [Web] der INI-Datei)")
                          .arg(QString::fromUtf8(info(page).name), QString::fromLatin1(info(page).key)),
                      QStringLiteral("i"));
        return false;
    }
    ShellOpen(address);
    return true;
}

} // namespace

// For example, with no Support setting and Host "h", Support gives "h/support". With neither
// setting present the result is empty. Both values are trimmed before use.
QString MakerAddress(MakerPage page)
{
    const PageInfo &p = info(page);
    QString own = ReadSetting(webSection, QString::fromLatin1(p.key), QString()).trimmed();
    if (!own.isEmpty())
        return own;
    QString host = ReadSetting(webSection, QStringLiteral("Host"), QString()).trimmed();
    if (host.isEmpty())
        return QString();
    if (!host.endsWith(QLatin1Char('/')))
        host += QLatin1Char('/');
    return host + QString::fromLatin1(p.path);
}

QString EncodedTitle()
{
    return encoded(programTitle());
}

QString BuildDateText()
{
    return QLocale().toString(ProgramBuildTime().toLocalTime().date(), SystemDateFormat());
}

// Gives the time as ten-thousandths of a day, rounded up. 12:00 is 43,200,000 ms, and times 10000
// divided by 86,400,000 that is exactly 5000. One millisecond past midnight gives 1. The result
// lies in 0..10000, and an invalid time counts as midnight.
int TimeStamp(const QTime &time)
{
    // Integer arithmetic, so 12:00 is exactly 5000 and not one more.
    const qint64 ms = time.isValid() ? time.msecsSinceStartOfDay() : 0;
    return int((ms * 10000 + 86400000 - 1) / 86400000);
}

// Empty when no gateway address is set. Only the title is encoded; id, version and date go in as
// they are.
QString InfoAddress(const QTime &now)
{
    const QString gw = MakerAddress(MakerPage::Gateway);
    if (gw.isEmpty())
        return QString();
    return gw + QStringLiteral("?cmd=info") + QStringLiteral("&p=") + Prog().ProgId + QStringLiteral("&v=")
           + Prog().ProgVersion + QStringLiteral("&d=") + BuildDateText() + QStringLiteral("&t=") + EncodedTitle()
           + QStringLiteral("&tst=") + QString::number(TimeStamp(now));
}

QString DonationAddress()
{
    const QString page = MakerAddress(MakerPage::Donate);
    return page.isEmpty() ? QString() : page + QStringLiteral("?text=") + EncodedTitle();
}

QString UpdateCheckAddress()
{
    const QString page = MakerAddress(MakerPage::VersionCheck);
    if (page.isEmpty())
        return QString();
    // Takes a dot-separated token of the executable's file name and encodes it like the title.
    const QString e = encoded(TokenAt(QFileInfo(ExeFileName()).fileName(), QStringLiteral("."), 1));
    return page + QStringLiteral("?e=") + e + QStringLiteral("&v=") + Prog().ProgVersion + QStringLiteral("&d=")
           + BuildDateText() + QStringLiteral("&t=") + EncodedTitle();
}

void OpenMakerPage(MakerPage page)
{
    openAddress(MakerAddress(page), page);
}

void OpenDonationPage()
{
    openAddress(DonationAddress(), MakerPage::Donate);
}

void OpenUpdateCheck()
{
    openAddress(UpdateCheckAddress(), MakerPage::VersionCheck);
}
