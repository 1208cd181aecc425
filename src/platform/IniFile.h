#pragma once
// A Windows-style initialisation file ([Section] / Key=Value), read and
// written as UTF-8, keeping the order of what it already holds.

#include <QList>
#include <QString>

namespace okv {

// What an errno of a failed file operation means, in the user's words.
QString fileErrorText(int err);

class IniFile {
public:
    bool load(const QString &path);            // false when the file cannot be read
    // Written readable and writable by its owner only; false when it cannot be
    // written, and then the file is as it was (its mode too), with what
    // stopped it in `why`.
    bool save(const QString &path, QString *why = nullptr) const;
    QString value(const QString &section, const QString &key) const;  // empty when missing
    bool contains(const QString &section, const QString &key) const;
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; QList<Entry> entries; };
    QList<Section> m_sections;
};

} // namespace okv
