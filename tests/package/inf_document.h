#pragma once
// An INF file read as its sections of lines, the way Windows setup reads one:
// section names and keys compare without case, ';' starts a comment outside
// quotes, '%name%' tokens stand for their entries in [Strings].

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor::package {

struct InfLine {
    int number = 0;                   // 1-based line in the file
    std::optional<std::string> key;   // the text before '=', when the line has one
    std::vector<std::string> fields;  // comma-separated, trimmed, quotes removed
};

class InfDocument {
  public:
    static InfDocument Parse(const std::string& text);

    bool HasSection(const std::string& name) const;
    // Empty when the section does not exist.
    const std::vector<InfLine>& Section(const std::string& name) const;
    std::vector<std::string> SectionNames() const;
    // Lines outside any section and unterminated quotes or section headers.
    const std::vector<std::string>& SyntaxProblems() const { return syntax_problems_; }

    // Replaces every %token% by its [Strings] entry ('%%' is a literal '%');
    // a token without an entry is added to `unknown` and left as it is.
    std::string Substitute(const std::string& text, std::vector<std::string>* unknown) const;

  private:
    std::map<std::string, std::vector<InfLine>> sections_;  // key: lower-case name
    std::vector<std::string> order_;                        // names as written
    std::vector<std::string> syntax_problems_;
};

std::string Lower(std::string text);

}  // namespace qor::package
