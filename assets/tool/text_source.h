// A source text file split into lines (LF), each kept with its line number.
#pragma once

#include <string>
#include <vector>

#include "assets/tool/diagnostics.h"

namespace qx::tool {

struct TextSource {
    std::string name;                // the file as named in messages
    std::vector<std::string> lines;  // without their line ends; line i is number i + 1
    bool loaded = false;
};

// Reads `path`; a file that cannot be read is reported and comes back unloaded.
TextSource readTextSource(const std::string& path, Diagnostics& diagnostics);
// The same from text in memory (fixtures).
TextSource textSourceFrom(const std::string& name, const std::string& text);

// Splits a line into whitespace-separated words.
std::vector<std::string> splitWords(const std::string& line);
// Whole-word number readers: false unless the entire word is the number.
bool readFloat(const std::string& word, float& value);
bool readInt(const std::string& word, int& value);
// True for lines that carry nothing: empty, blank or starting with '#'.
bool isCommentOrBlank(const std::string& line);

}  // namespace qx::tool
