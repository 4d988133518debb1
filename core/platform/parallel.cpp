/*
 * Thread count for Parallel::run: the core count, clamped to 1..items.
 */
#include "parallel.h"

#include <QThread>

namespace Parallel {

int threadsFor(int items)
{
    return std::clamp(QThread::idealThreadCount(), 1, std::max(items, 1));
}

} // namespace Parallel
