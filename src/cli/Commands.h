#pragma once
// The tool's verbs. Each returns the process's exit status.

#include "cli/CliOptions.h"

#include <cstdint>

namespace pelkora::cli {

// The `format_version` every JSON object of list and info carries. Readers
// rely on the keys and their meaning: adding, removing, renaming or
// retyping a key raises it, and the schemas in docs/ change with it.
constexpr std::int64_t kJsonFormatVersion = 1;

int ListCommand(const CliOptions& options);
int ExtractCommand(const CliOptions& options);
int TestCommand(const CliOptions& options);
int InfoCommand(const CliOptions& options);
int CreateCommand(const CliOptions& options);
int UpdateCommand(const CliOptions& options);
int MountCommand(const CliOptions& options);
int UmountCommand(const CliOptions& options);

} // namespace pelkora::cli
