#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// Office and text formats that the convert tool accepts (lower case, no dot), for routing.
const QSet<QString> &convertibleExtensions();

// Image formats that text recognition accepts (lower case, no dot; PDF not included), for routing.
const QSet<QString> &ocrImageExtensions();

// The lower-cased extension of a path or file URL, without the dot; empty when there is none.
QString lowerExtension(const QString &path);
QString lowerExtension(const QUrl &url);
