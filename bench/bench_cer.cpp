// Character error rate of recognised text against the known text, page by page: both files hold
// pages separated by form feeds; blanks are folded before comparing.
//   bench_cer RECOGNISED.txt TRUTH.txt  ->  "CER 0.0123 (errors / characters)"
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

// Levenshtein distance kept in two rows of |b|+1 cells: each cell takes the least of a deletion,
// an insertion or a substitution (free when the characters match). Example: "kot" and "kit" give
// 1. Time grows with |a|·|b|.
static int distance(const QString &a, const QString &b)
{
    std::vector<int> previous(size_t(b.size()) + 1), current(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j)
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1,
                                           previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(previous, current);
    }
    // After the last swap, `previous` holds the final row. When `a` is empty it is still the first
    // row, so the result is |b|.
    return previous.back();
}

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: bench_cer RECOGNISED.txt TRUTH.txt\n", stderr);
        return 2;
    }
    QFile a(QString::fromLocal8Bit(argv[1])), b(QString::fromLocal8Bit(argv[2]));
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return 2;
    const QStringList ocr = QString::fromUtf8(a.readAll()).split(u'\f');
    const QStringList truth = QString::fromUtf8(b.readAll()).split(u'\f');
    long errors = 0, characters = 0;
    // Pages run to the longer list; value() gives an empty page where one side has none. A missing
    // recognised page therefore counts every truth character as an error, and an extra recognised
    // page adds errors but no characters.
    for (qsizetype page = 0; page < std::max(ocr.size(), truth.size()); ++page) {
        const QString o = ocr.value(page).simplified();
        const QString t = truth.value(page).simplified();
        errors += distance(o, t);
        characters += t.size();
    }
    // max(1, …) keeps an empty truth from dividing by zero.
    std::printf("CER %.4f (%ld / %ld)\n", double(errors) / double(std::max(1L, characters)), errors,
                characters);
    return 0;
}
