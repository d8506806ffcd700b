#include "reporter.h"

#include <iostream>

#include "result_names.h"
#include "system_folders.h"

namespace wbiohost {

namespace {

// The keys of a Shown value: no field name of the reporter's callers looks like them.
constexpr char kShownText[] =
    "\x1f"
    "text";
constexpr char kShownJson[] =
    "\x1f"
    "json";

// Exactly the two marker keys and nothing else, so an ordinary object passed as a field is not
// mistaken for a pair.
bool IsShown(const nlohmann::ordered_json& value) {
    return value.is_object() && value.size() == 2 && value.contains(kShownText) &&
           value.contains(kShownJson);
}

// Strings are returned without the quotes dump() would add; other values appear as JSON, such as 3
// or true.
std::string FieldText(const nlohmann::ordered_json& value) {
    if (IsShown(value)) {
        return value[kShownText].get<std::string>();
    }
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Returns a reference into `value`, so the result must not outlive it.
const nlohmann::ordered_json& FieldJson(const nlohmann::ordered_json& value) {
    return IsShown(value) ? value[kShownJson] : value;
}

// A field's name as a script reads it: "finger name" becomes "finger_name".
std::string JsonKey(std::string name) {
    for (char& c : name) {
        if (c == ' ' || c == '-') {
            c = '_';
        }
    }
    return name;
}

}  // namespace

Fields Shown(const std::string& text, const Fields& json) {
    return {{kShownText, text}, {kShownJson, json}};
}

// The redrawn bar needs a real terminal: any stream other than std::cout, such as a string stream,
// gets plain lines. The streams are held by reference and must outlive the reporter.
Reporter::Reporter(bool json, std::ostream& out, std::ostream& errors)
    : m_json(json),
      m_terminal(&out == &std::cout && StdoutIsTerminal()),
      m_out(out),
      m_errors(errors) {}

// Flushed per object so that a script reading a pipe sees each one at once.
void Reporter::Emit(const Fields& object) {
    m_out << object.dump() << "\n";
    m_out.flush();
}

void Reporter::EndBar() {
    if (m_barOpen) {
        m_out << "\n";
        m_barOpen = false;
    }
}

void Reporter::Result(const std::string& command, const std::string& operation, HRESULT result,
                      const Fields& fields) {
    const char* name = ResultName(result);
    // A command that knows more than the code says gives its own meaning.
    const auto own = fields.find(kMeaningField);
    const std::string meaning =
        own != fields.end() && own->is_string() ? own->get<std::string>() : ResultMeaning(result);
    if (m_json) {
        Fields object = {{"command", command},
                         {"operation", operation},
                         {"result", name != nullptr ? name : "HRESULT"},
                         {"code", ResultCode(result)},
                         {"meaning", meaning}};
        for (const auto& [key, value] : fields.items()) {
            if (key != kMeaningField) {
                object[JsonKey(key)] = FieldJson(value);
            }
        }
        Emit(object);
        return;
    }
    EndBar();
    m_out << operation << ": " << DescribeResult(result) << " - " << meaning << "\n";
    for (const auto& [key, value] : fields.items()) {
        if (key != kMeaningField) {
            m_out << "  " << key << ": " << FieldText(value) << "\n";
        }
    }
    m_out.flush();
}

void Reporter::Progress(unsigned accepted, unsigned remaining) {
    if (m_json) {
        Emit({{"progress", "sample accepted"}, {"accepted", accepted}, {"remaining", remaining}});
        return;
    }
    if (m_terminal) {
        const unsigned total = accepted + remaining;
        constexpr unsigned kWidth = 30;
        // Whole-number division rounds down: 4 accepted and 9 remaining give 4 * 30 / 13 = 9 marks
        // and 21 dots. A total of 0 draws a full bar and avoids dividing by zero.
        const unsigned filled = total == 0 ? kWidth : accepted * kWidth / total;
        // The carriage return redraws over the previous bar. The blanks at the end cover what a
        // shorter line leaves behind, as when "10 to go" becomes "9 to go".
        m_out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] "
              << accepted << "/" << total << " samples, " << remaining << " to go   ";
        m_barOpen = true;
        if (remaining == 0) {
            EndBar();
        }
    } else {
        m_out << "sample " << accepted << " accepted, " << remaining << " to go\n";
    }
    m_out.flush();
}

void Reporter::Item(const std::string& kind, const std::string& text, const Fields& fields) {
    if (m_json) {
        Fields object = {{"item", kind}};
        for (const auto& [key, value] : fields.items()) {
            object[JsonKey(key)] = FieldJson(value);
        }
        Emit(object);
        return;
    }
    EndBar();
    m_out << text << "\n";
}

void Reporter::Note(const std::string& text) {
    if (m_json) {
        Emit({{"note", text}});
        return;
    }
    EndBar();
    m_out << text << "\n";
}

void Reporter::Aside(const std::string& text) {
    if (m_json) {
        Emit({{"note", text}});
        return;
    }
    EndBar();
    m_errors << text << "\n";
}

void Reporter::Error(const std::string& message) {
    // Does nothing in JSON mode, where Progress never opens a bar.
    EndBar();
    // Said once: a script reads stdout, a person stderr.
    if (m_json) {
        Emit({{"error", message}});
        return;
    }
    m_errors << "wbiohost: " << message << "\n";
}

void Reporter::Logs(const std::vector<std::string>& files) {
    // An empty list is still reported, as an empty array.
    if (m_json) {
        Emit({{"logs", files}});
        return;
    }
    EndBar();
    if (files.empty()) {
        // The adapters name a log file by the second and never reuse a name.
        m_out << "Log files written: none (a command in the same second as the one before "
                 "gets no log file)\n";
        return;
    }
    m_out << "Log files written:\n";
    for (const std::string& file : files) {
        m_out << "  " << file << "\n";
    }
}

}  // namespace wbiohost
