#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The folder of a conversion test and what such tests share: a temporary folder of their own
// (other tests running beside them make working folders too), fake soffice programs and copies
// of corpus files. Main thread.
class ConvertFixture : public QTemporaryDir
{
public:
    // Points TMPDIR at a folder inside this one and notes the working folders already there.
    bool useOwnTempFolder();
    // The working folders of conversions made since then and left behind, comma-separated.
    QString workingFoldersLeft() const;
    // A soffice that runs `body` (a shell script), made the one conversions use.
    QString fakeSoffice(const QByteArray &body);
    // A writable copy of a corpus file in "work/"; empty when it cannot be made.
    QString copyToWork(const QString &corpusRelative);

private:
    QStringList m_foldersBefore;
};
