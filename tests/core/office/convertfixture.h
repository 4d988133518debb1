#pragma once

#include "convertservice.h"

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
    // A soffice that runs `body` (a shell script), made the user's chosen one.
    QString fakeSoffice(const QByteArray &body);
    // Only the chosen soffice, one process per document: a script cannot be driven as a kept
    // LibreOffice.
    static inline const ConvertService::Office scripted{QStringList(), false};
    // A writable copy of a corpus file in "work/"; empty when it cannot be made.
    QString copyToWork(const QString &corpusRelative);

private:
    QStringList m_foldersBefore;
};
