// What a destructive command asks before it goes on: the templates it deletes
// are fingers someone enrolled, and a chip's template left or lost is not
// undone by running the command again.
#pragma once

#include <optional>
#include <string>

#include "command_options.h"
#include "reporter.h"

namespace wbiohost {

// Nothing when the command may go on: --yes was given, or the user said yes on
// the terminal, where the question names what will go (`what`). Otherwise the
// exit status to end with: 2 without a terminal to ask on and no --yes, 1 when
// the user said no. Either way nothing has been changed.
std::optional<int> Unconfirmed(const CommandOptions& options, Reporter& reporter,
                               const std::string& command, const std::string& what);

}  // namespace wbiohost
