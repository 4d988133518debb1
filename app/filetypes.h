#pragma once

#include <QSet>
#include <QString>

// Office and text formats that the convert tool accepts (lower case, no dot), for routing.
const QSet<QString> &convertibleExtensions();

// Image formats that text recognition accepts (lower case, no dot; PDF not included), for routing.
const QSet<QString> &ocrImageExtensions();
