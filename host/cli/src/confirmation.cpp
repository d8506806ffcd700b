#include "confirmation.h"

#include <iostream>

#include "session.h"
#include "system_folders.h"

namespace wbiohost {

std::optional<int> Unconfirmed(const CommandOptions& options, Reporter& reporter,
                               const std::string& command, const std::string& what) {
    if (options.yes) {
        return std::nullopt;
    }
    if (!StdinIsTerminal()) {
        reporter.Error("'" + command + "' deletes " + what +
                       "; with no terminal to ask on, say --yes to go on. Nothing was changed");
        return kExitError;
    }
    std::cerr << "'" << command << "' deletes " << what << ". Go on? [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "YES") {
        return std::nullopt;
    }
    reporter.Note("Nothing was changed");
    return kExitRefused;
}

}  // namespace wbiohost
