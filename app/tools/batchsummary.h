#pragma once

#include "batchviewmodel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What a tool's banner shows after a batch: the files written, in input order, and, when any file
// failed, the message of the first failure that has one.
struct BatchSummary
{
    QList<QUrl> outputs;
    bool allSucceeded = true;
    std::optional<QString> firstError;
    // What became of files that stood at the outputs' names, one line each.
    QStringList notices;
    // Each failed input, as "name: reason".
    QStringList failures;
};

// The headline of a batch with failures: "Skonwertowano 3 z 5 plików" (`verb`, the files done, all
// files, then `tail`, e.g. " na Word"), the failures listed under it; for a batch of one file, its
// own reason.
inline QString failedBatchHeadline(const QString &verb, qsizetype done, qsizetype total,
                                   const std::optional<QString> &onlyReason, const QString &fallback,
                                   const QString &tail = {})
{
    if (total < 2)
        return onlyReason.value_or(fallback);
    return verb + u' ' + QString::number(done) + u" z " + QString::number(total) + u" plików" + tail;
}

// For per-file results with `success`, optional `output` path and optional `error`, in the order
// of `inputs`.
template<typename Result> BatchSummary summarizeBatch(const QList<Result> &results, const QStringList &inputs)
{
    BatchSummary summary;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Result &result = results[i];
        if (result.success && result.output)
            summary.outputs.append(QUrl::fromLocalFile(*result.output));
        if constexpr (requires { result.notice; }) {
            if (result.notice)
                summary.notices.append(*result.notice);
        }
        if constexpr (requires { result.notes; }) {
            if (result.success)
                summary.notices += result.notes;
        }
        if (!result.success) {
            summary.allSucceeded = false;
            if (!summary.firstError && result.error)
                summary.firstError = result.error;
            summary.failures.append(BatchViewModel::failureLine(inputs.value(i), result.error));
        }
    }
    return summary;
}
