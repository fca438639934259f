#include "platform/coredumps.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace ruvia {

bool KeepSecretsOutOfCoreDumps(QString* error)
{
    QStringList refused;
    // The hard limit too, so nothing the process starts can raise it again.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        refused << QStringLiteral("core file size: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        refused << QStringLiteral("dumpable: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (error)
        *error = refused.join(QStringLiteral("; "));
    return refused.isEmpty();
}

} // namespace ruvia
