// Reads what the engine wrote to its log files since a point in time: the
// shared adapter log reader over the engine's files.
#pragma once

#include "adapter_log_reader.h"

namespace enginetest {

using testsupport::LogFolder;

class LogReader : public testsupport::AdapterLogReader {
  public:
    LogReader() : AdapterLogReader("Engine_") {}
};

}  // namespace enginetest
