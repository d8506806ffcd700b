// What the child's acknowledgements promise. Before each operation the child
// says "begin ..." and after each S_OK what it did:
//   attach | begin open | opened | detach | reopen device
//   begin enroll <finger> | committed <finger>
//   begin delete <finger> | deleted <finger>
//   error <what went wrong>
// A finger acknowledged as committed must stay on the chip and in the
// database file until the child begins to delete it; one acknowledged as
// deleted must never identify again.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "finger.h"

namespace powerloss {

class Ledger {
  public:
    // False, with `problem`, for a line the child does not write.
    bool Apply(const std::string& line, std::string* problem);

    const std::set<Finger>& Promised() const { return m_promised; }
    // Every finger acknowledged as deleted (numbers are never used again).
    const std::set<Finger>& Deleted() const { return m_deleted; }
    // A number no finger of the run has had yet.
    uint32_t NextNumber() const { return m_nextNumber; }
    // The child's own report of a failure, empty when it had none.
    const std::string& WorkerError() const { return m_workerError; }
    // What the child was doing after its last line: "enrolling", "deleting",
    // "opening the database", ... or "between operations".
    std::string Phase() const;

  private:
    std::set<Finger> m_promised;
    std::set<Finger> m_deleted;
    uint32_t m_nextNumber = 1;
    std::string m_lastLine;
    std::string m_workerError;
};

}  // namespace powerloss
