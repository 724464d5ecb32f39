#include "v7zqdawriter_cxx/json_tree_reader.h"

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

}  // namespace

void ReadJsonTree(std::istream& in, const std::string& fileName, boost::property_tree::ptree& tree) {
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
}
