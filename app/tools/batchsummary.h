#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// What a tool's banner shows after a batch: the files written, in input order, and, when any file
// failed, the message of the first failure that has one.
struct BatchSummary
{
    QList<QUrl> outputs;
    bool allSucceeded = true;
    std::optional<QString> firstError;
};

// For per-file results with `success`, optional `output` path and optional `error`.
template<typename Result> BatchSummary summarizeBatch(const QList<Result> &results)
{
    BatchSummary summary;
    for (const Result &result : results) {
        if (result.success && result.output)
            summary.outputs.append(QUrl::fromLocalFile(*result.output));
        if (!result.success) {
            summary.allSucceeded = false;
            if (!summary.firstError && result.error)
                summary.firstError = result.error;
        }
    }
    return summary;
}
