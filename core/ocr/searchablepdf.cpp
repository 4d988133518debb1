#include "searchablepdf.h"

namespace SearchablePdf {

bool overlay(const QString &input, const std::vector<Layer> &layers, const QString &output)
{
    return writeWithLayers(input, layers, output);
}

} // namespace SearchablePdf
