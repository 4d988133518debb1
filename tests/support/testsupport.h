#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// True when running under CI, where a missing component is a failure, never a skip.
bool inCI();

// Writes `bytes` to `path`, creating folders; fails the running test on error.
bool writeFile(const QString &path, const QByteArray &bytes);

// The folder of real-world files (TEKSTORIA_CORPUS), or empty.
QString corpusPath(const QString &relative);

} // namespace TestSupport

// Skips outside CI, fails in CI: for tests that need an outside component.
#define TEKSTORIA_REQUIRE(condition, what)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (TestSupport::inCI())                                                                         \
                QFAIL(qPrintable(QStringLiteral("missing in CI: ") + QStringLiteral(what)));                 \
            QSKIP(qPrintable(QStringLiteral("missing: ") + QStringLiteral(what)));                           \
        }                                                                                                    \
    } while (false)
