// How wbiohost prints: lines for a person, or with --json one JSON object per
// line for scripts. Every result carries its WBF name, its code and what it
// means in plain words.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "win32.h"

namespace wbiohost {

using Fields = nlohmann::ordered_json;  // an object: name -> value, in order

// The field of a result that replaces the usual meaning of its code.
inline constexpr char kMeaningField[] = "meaning";

// A field value that a person and a script read differently: an identity is
// "S-1-5-21-..." to one and {"type":"sid","value":"S-1-5-21-..."} to the other.
// The reporter shows each reader its own form.
Fields Shown(const std::string& text, const Fields& json);

class Reporter {
  public:
    Reporter(bool json, std::ostream& out, std::ostream& errors);

    bool Json() const { return m_json; }

    // "<operation>: <NAME> (0x...) - <meaning>", then the fields as "name: value".
    // A field kMeaningField, when given, says what the result means instead of
    // the code's usual meaning.
    void Result(const std::string& command, const std::string& operation, HRESULT result,
                const Fields& fields = Fields::object());
    // One accepted enrollment sample: a line each, or a bar redrawn on a terminal.
    void Progress(unsigned accepted, unsigned remaining);
    // A row of a listing (a record, a chip slot, a setting): `text` for a person,
    // `fields` (with "item": kind) for a script.
    void Item(const std::string& kind, const std::string& text, const Fields& fields);
    // A remark for a person ("created a new device ..."): on stdout as text, as
    // {"note": ...} in JSON.
    void Note(const std::string& text);
    // A remark about the command's circumstances, not its output (a wait for
    // another command): on stderr as text, so that stdout holds only what the
    // command printed; as {"note": ...} in JSON like any remark.
    void Aside(const std::string& text);
    // An error that ends the command, said once: stderr as text, or with --json
    // an object {"error": ...} on stdout.
    void Error(const std::string& message);
    // The log files the command wrote.
    void Logs(const std::vector<std::string>& files);

  private:
    void Emit(const Fields& object);
    void EndBar();

    bool m_json;
    bool m_terminal;
    bool m_barOpen = false;
    std::ostream& m_out;
    std::ostream& m_errors;
};

}  // namespace wbiohost
