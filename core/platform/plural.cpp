/*
 * Builds Polish counted noun phrases by choosing one of three forms from the number's last two
 * digits.
 */
#include "plural.h"

namespace Plural {

QString count(qint64 number, QStringView one, QStringView few, QStringView many)
{
    // Digits are taken from the absolute value; for example 122 gives 22 and 2, so `few`, and 112
    // gives 12, so `many`.
    const qint64 lastTwo = (number < 0 ? -number : number) % 100;
    const qint64 last = lastTwo % 10;
    QStringView form = many;
    // Only exactly 1 takes `one`, so 21 gives `many`.
    if (number == 1)
        form = one;
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        form = few;
    return QString::number(number) + u' ' + form;
}

QString files(qint64 number)
{
    return count(number, u"plik", u"pliki", u"plików");
}

QString pages(qint64 number)
{
    return count(number, u"strona", u"strony", u"stron");
}

QString pagesAccusative(qint64 number)
{
    return count(number, u"stronę", u"strony", u"stron");
}

QString bytes(qint64 number)
{
    return count(number, u"bajt", u"bajty", u"bajtów");
}

} // namespace Plural
