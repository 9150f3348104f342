#pragma once
// The maker's web pages: where they are (settings with a common host), the addresses the
// program builds for them, and opening them in the desktop's browser. No widgets here.
//
// Settings, section "Web" of the INI file: "Host" (e.g. "https://www.example.org/") gives every
// page its default; "Gateway", "Homepage", "Support", "Shop", "Donate" and "VersionCheck" each
// replace one page's address. With no host and no own address a page has no address.

#include <QDateTime>
#include <QString>

enum class MakerPage { Gateway, Homepage, Support, Shop, Donate, VersionCheck };

// The page's address from the settings, empty when none is set.
QString MakerAddress(MakerPage page);

// The program title as the pages expect it: system code page, spaces as "%20".
QString EncodedTitle();
// The build date in the system's short date format, as the pages receive it.
QString BuildDateText();
// The time of day as ten-thousandths of a day, rounded up: 12:00 gives 5000, 00:00:01 gives 1.
int TimeStamp(const QTime &time);

// gateway + "?cmd=info&p=…&v=…&d=…&t=…&tst=…"; empty without a gateway.
QString InfoAddress(const QTime &now = QTime::currentTime());
// donate page + "?text=" + encoded title; empty without a donate page.
QString DonationAddress();
// version check page + "?e=…&v=…&d=…&t=…"; empty without a version check page.
QString UpdateCheckAddress();

// Opens a page in the desktop's browser. Without an address the user is told that none is set.
void OpenMakerPage(MakerPage page);
void OpenDonationPage();
void OpenUpdateCheck();
