/*
 * Hands the overlay to writeWithLayers unchanged, so its result is overlay's own result.
 */
#include "searchablepdf.h"

namespace SearchablePdf {

bool overlay(const QString &input, const std::vector<Layer> &layers, const QString &output,
             bool removeSignatures)
{
    return writeWithLayers(input, layers, output, removeSignatures);
}

} // namespace SearchablePdf
