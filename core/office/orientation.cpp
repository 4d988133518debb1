/*
 * Maps each orientation to its Polish settings text and back; the reverse lookup tries each of the
 * three values in turn, and a missing or unknown text reads as automatic.
 */
#include "orientation.h"

#include "settings.h"

QString orientationRawValue(PageOrientation orientation)
{
    switch (orientation) {
    case PageOrientation::automatic:
        return u"Automatycznie"_qs;
    case PageOrientation::portrait:
        return u"Pionowo"_qs;
    case PageOrientation::landscape:
        // Landscape falls through to the final return, so every value yields text.
        break;
    }
    return u"Poziomo"_qs;
}

std::optional<PageOrientation> orientationFromRawValue(const QString &raw)
{
    for (const PageOrientation value :
         {PageOrientation::automatic, PageOrientation::portrait, PageOrientation::landscape}) {
        if (orientationRawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

PageOrientation storedOrientation()
{
    return orientationFromRawValue(Settings().convertOrientation()).value_or(PageOrientation::automatic);
}

void storeOrientation(PageOrientation orientation)
{
    Settings().setConvertOrientation(orientationRawValue(orientation));
}
