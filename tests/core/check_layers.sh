#!/usr/bin/env bash
# The layers of core include one way: platform <- documents <- pdf <- {office, ocr}; each outside
# library's headers are included only by its one home. Prints every include against that and
# fails on any.   check_layers.sh CORE_DIR
set -uo pipefail
core="${1:?core folder}"
declare -A rank=([platform]=0 [documents]=1 [pdf]=2 [office]=3 [ocr]=3)
declare -A layerOf
for layer in "${!rank[@]}"; do
    for header in "$core/$layer"/*.h; do
        [ -e "$header" ] && layerOf[$(basename "$header")]=$layer
    done
done

# Outside library header prefix -> the files that may include it (relative to core/).
declare -A homes=(
    ["qpdf/"]="pdf/pdfreader.cpp pdf/pdfwriter.cpp pdf/pdfinternal.h pdf/pdfcompactor.cpp"
    ["poppler"]="pdf/pdfreader.cpp"
    ["zip.h"]="documents/zippackage.cpp"
    ["tesseract/"]="ocr/tesseractengine.cpp"
    ["leptonica/"]="ocr/tesseractengine.cpp"
    ["libheif/"]="ocr/pictures.cpp"
    ["libsecret/"]="platform/keychainhelper.cpp"
    ["QNetwork"]="ocr/azuredocumentservice.cpp"
)

wrong=0
for layer in "${!rank[@]}"; do
    for file in "$core/$layer"/*.h "$core/$layer"/*.cpp; do
        [ -e "$file" ] || continue
        relative="$layer/$(basename "$file")"
        while IFS= read -r line; do
            name=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"$line")
            target=${layerOf[$name]:-}
            if [ -z "$target" ]; then
                echo "$relative includes $name, which no layer of core has"
                wrong=1
            elif [ "$target" != "$layer" ] && [ "${rank[$target]}" -ge "${rank[$layer]}" ]; then
                echo "$relative ($layer) includes $name ($target): against the direction of the layers"
                wrong=1
            fi
        done < <(grep -E '^#include "' "$file")
        while IFS= read -r line; do
            header=$(sed -E 's/^#include <([^>]+)>.*/\1/' <<<"$line")
            for prefix in "${!homes[@]}"; do
                if [[ "$header" == "$prefix"* ]] && [[ " ${homes[$prefix]} " != *" $relative "* ]]; then
                    echo "$relative includes <$header>, which only ${homes[$prefix]} may include"
                    wrong=1
                fi
            done
        done < <(grep -E '^#include <' "$file")
    done
done
[ "$wrong" -eq 0 ] && echo "layers include one way"
exit "$wrong"
