#pragma once
// The settings store: INI files next to the program or in the settings folder, and the file
// that stands in for the registry. Each file is read once and kept; writes go through to the
// file at once.

#include <QString>
#include <QVariant>

// Root keys of the registry stand-in. Only the current user's branch exists on Linux.
enum class RegRoot { CurrentUser, LocalMachine };

void ReadSetting(const QString &section, const QString &key, const QVariant &defaultValue,
                 QString &value, const QString &folder = QString(), const QString &file = QString());
QString ReadSetting(const QString &section, const QString &key, const QVariant &defaultValue = QVariant());
// Throws DbError naming the file when the file cannot be written.
bool WriteSetting(const QString &section, const QString &key, const QVariant &value,
                  const QString &folder = QString(), const QString &file = QString());
void ReadRegSetting(const QString &keyPath, const QString &valueName, const QString &defaultValue,
                    QString &text, RegRoot root = RegRoot::CurrentUser);
QString ReadRegSetting(const QString &keyPath, const QString &valueName,
                       const QString &defaultValue = QString());
bool WriteRegSetting(const QString &keyPath, const QString &valueName, const QString &text,
                     RegRoot root = RegRoot::CurrentUser);
// Drops the kept copies of the settings files, so the next read takes them from disk as at a
// fresh start (after the folders changed, and in tests and benchmarks).
void ForgetSettings();
// The file that stands in for the registry outside portable mode.
QString RegistryFileName();
