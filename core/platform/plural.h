#pragma once

#include <QString>
#include <QStringView>

// Counts in Polish: the number with the form of the noun that goes with it (1 plik, 2-4 pliki,
// 5-21 plików, 22-24 pliki, 25 plików, 112 plików, 122 pliki ...).
namespace Plural {

// `one` for 1, `few` for numbers ending in 2-4 (but not 12-14), `many` for the rest (0 too).
QString count(qint64 number, QStringView one, QStringView few, QStringView many);

QString files(qint64 number); // plik, pliki, plików
QString pages(qint64 number); // strona, strony, stron
// After a verb ("Scalono 1 stronę", "dokument ma 1 stronę"): stronę, strony, stron.
QString pagesAccusative(qint64 number);
QString bytes(qint64 number); // bajt, bajty, bajtów

} // namespace Plural
