// The commands of wbiohost. Each prints through the reporter and returns the
// exit status: 0 success, 1 a biometric refusal, 2 an error.
#pragma once

#include "command_options.h"
#include "reporter.h"

namespace wbiohost {

// Needs both --user and --finger, even with --finger-signature, which only changes what touches
// the sensor. A missing option gives status 2 before a session starts.
int RunEnroll(const CommandOptions& options, Reporter& reporter);
// Takes --user only to work out, together with --finger, which finger is presented; the search
// itself does not use it.
int RunIdentify(const CommandOptions& options, Reporter& reporter);
// Needs --user. Opens the session before choosing the finger, because the default finger is looked
// up in the stored records.
int RunVerify(const CommandOptions& options, Reporter& reporter);

int RunList(const CommandOptions& options, Reporter& reporter);
int RunDelete(const CommandOptions& options, Reporter& reporter);
int RunErase(const CommandOptions& options, Reporter& reporter);
int RunDatabaseCreate(const CommandOptions& options, Reporter& reporter);
int RunDatabaseRecover(const CommandOptions& options, Reporter& reporter);
int RunDatabaseDump(const CommandOptions& options, Reporter& reporter);

int RunChipList(const CommandOptions& options, Reporter& reporter);
int RunChipClear(const CommandOptions& options, Reporter& reporter);
int RunChipSeed(const CommandOptions& options, Reporter& reporter);

int RunDeviceCreate(const CommandOptions& options, Reporter& reporter);
int RunDeviceShow(const CommandOptions& options, Reporter& reporter);

int RunControl(const CommandOptions& options, Reporter& reporter);
int RunStatus(const CommandOptions& options, Reporter& reporter);
int RunPower(const CommandOptions& options, Reporter& reporter);

int RunLog(const CommandOptions& options, Reporter& reporter);
int RunDemoCommand(const CommandOptions& options, Reporter& reporter);

}  // namespace wbiohost
