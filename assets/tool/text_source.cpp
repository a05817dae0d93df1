#include "assets/tool/text_source.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qx::tool {

TextSource textSourceFrom(const std::string& name, const std::string& text) {
    TextSource source;
    source.name = name;
    source.loaded = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        source.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return source;
}

TextSource readTextSource(const std::string& path, Diagnostics& diagnostics) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        diagnostics.report(path, 0, "cannot be read");
        TextSource missing;
        missing.name = path;
        return missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return textSourceFrom(path, text.str());
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

bool readFloat(const std::string& word, float& value) {
    // Plain decimal notation only: every C runtime reads it alike, which
    // matters because equal coordinates are merged by exact comparison.
    if (word.empty() || word.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(word.c_str(), &end);
    return end == word.c_str() + word.size() && errno == 0 && std::isfinite(value);
}

bool readInt(const std::string& word, int& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || errno != 0 || v < -2147483647L || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

bool isCommentOrBlank(const std::string& line) {
    // Blank means no word for splitWords: any white space it skips (a line
    // of a CR LF file ends in '\r') counts, so a line that is not blank
    // always has a first word.
    for (char c : line) {
        if (c == '#') return true;
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace qx::tool
