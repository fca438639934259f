#pragma once
// The process holds the application's secret and the sign-in's tokens in
// memory. A core file would write them to disk where any reader of the dump
// finds them, and a dumpable process can be read through /proc or a
// debugger by any other process of the user. Called first thing in main().
#include <QString>

namespace ruvia {

// No core file (RLIMIT_CORE 0, soft and hard) and not dumpable
// (PR_SET_DUMPABLE 0). False with error set when either was refused.
bool KeepSecretsOutOfCoreDumps(QString* error = nullptr);

} // namespace ruvia
