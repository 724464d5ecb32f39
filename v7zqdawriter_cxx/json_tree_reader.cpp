#include "v7zqdawriter_cxx/json_tree_reader.h"

#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "v7zqdawriter_cxx/config_file.h"

// The JSON parser still includes the old bind header, which announces its global placeholders as
// deprecated unless told to keep them; it relies on them, so keep them, quietly.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>

namespace {

// The line of the first bracket past the depth limit, or 0 when the text stays within it.
unsigned long TooDeepLine(const std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    unsigned long line = 1;
    for (char c : text) {
        if (c == '\n') ++line;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxJsonDepth) return line;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return 0;
}

// The kinds of a document's values in the order the tree's nodes take when walked parent first,
// which is the order of the text. Runs only on text the parser accepted.
class KindScanner {
public:
    KindScanner(const std::string& text, std::vector<JsonKind>& out) : text_(text), out_(out) {
        // The parser skips a byte-order mark.
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) at_ = 3;
    }
    void Value() {
        Blanks();
        const char c = Peek();
        if (c == '{' || c == '[') {
            out_.push_back(c == '{' ? JsonKind::kObject : JsonKind::kArray);
            const char close = c == '{' ? '}' : ']';
            ++at_;
            Blanks();
            if (Peek() == close) {
                ++at_;
                return;
            }
            while (at_ < text_.size()) {
                if (c == '{') {
                    Blanks();
                    SkipText();
                    Blanks();
                    ++at_;  // ':'
                }
                Value();
                Blanks();
                if (at_ >= text_.size() || text_[at_++] == close) return;  // else ','
            }
        } else if (c == '"') {
            out_.push_back(JsonKind::kText);
            SkipText();
        } else if (c == 't' || c == 'f' || c == 'n') {
            out_.push_back(c == 'n' ? JsonKind::kNull : JsonKind::kBoolean);
            while (at_ < text_.size() && text_[at_] >= 'a' && text_[at_] <= 'z') ++at_;
        } else {
            out_.push_back(JsonKind::kNumber);
            while (at_ < text_.size() && std::strchr("+-.0123456789eE", text_[at_]) && text_[at_] != '\0') ++at_;
        }
    }

private:
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void Blanks() {
        while (at_ < text_.size() && std::strchr(" \t\n\r", text_[at_]) && text_[at_] != '\0') ++at_;
    }
    void SkipText() {
        ++at_;  // '"'
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
        ++at_;
    }

    const std::string& text_;
    std::vector<JsonKind>& out_;
    std::size_t at_ = 0;
};

void AssignKinds(const boost::property_tree::ptree& node, const std::vector<JsonKind>& order, std::size_t& next,
                 JsonKinds& kinds) {
    if (next < order.size()) kinds[&node] = order[next];
    ++next;
    for (const auto& child : node) AssignKinds(child.second, order, next, kinds);
}

}  // namespace

void ReadJsonTree(std::istream& in, const std::string& fileName, boost::property_tree::ptree& tree,
                  JsonKinds* kinds) {
    namespace pt = boost::property_tree;
    // A file that grows while it is read stays within the bound too.
    std::string text;
    std::vector<char> piece(std::size_t(1) << 16);
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        CheckConfigurationBytes(fileName, text.size());
    }
    if (unsigned long line = TooDeepLine(text)) throw pt::json_parser_error("nesting too deep", fileName, line);
    std::istringstream stream(text);
    try {
        pt::read_json(stream, tree);
    } catch (const pt::json_parser_error& e) {
        throw pt::json_parser_error(e.message(), fileName, e.line());
    }
    if (!kinds) return;
    std::vector<JsonKind> order;
    KindScanner(text, order).Value();
    std::size_t next = 0;
    kinds->clear();
    AssignKinds(tree, order, next, *kinds);
    // One kind per node, or the scan and the parser read the text apart: nothing is told rather
    // than something wrong.
    if (next != order.size())
        throw pt::json_parser_error("document not understood", fileName, 0);
}
