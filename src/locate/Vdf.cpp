/*
 * Reads Steam's KeyValues text token by token. Reader turns it into strings and braces, skipping
 * whitespace and // comments, and libraryFolders walks the tokens as key-value pairs, keeping a
 * stack of the open blocks' keys in lower ASCII case. A value is kept only when the stack shows it
 * sits in a numbered entry under an outermost "libraryfolders" block, either as that entry's own
 * string or as its "path". Anything the walk does not expect (a keyless block, a missing value, a
 * stray close, too deep a nesting) ends the reading with what was found so far.
 */
#include "locate/Vdf.h"

#include <algorithm>
#include <optional>

#include "savefile/FileSystem.h"

namespace vdf {

namespace {

enum class Kind { String, Open, Close, End };

struct Token {
    Kind kind = Kind::End;
    std::string text;
};

// KeyValues text: quoted or bare strings, braces, and // comments.
class Reader {
public:
    // Cutting to kMaxText here bounds every later loop; a text cut mid-token reads like a shorter
    // file.
    explicit Reader(std::string_view text) : text_(text.substr(0, kMaxText)) {}

    Token next() {
        skipSpaceAndComments();
        if (at_ >= text_.size()) return {};
        const char c = text_[at_];
        if (c == '{') return ++at_, Token{Kind::Open, {}};
        if (c == '}') return ++at_, Token{Kind::Close, {}};
        if (c == '"') return quoted();
        return bare();
    }

private:
    void skipSpaceAndComments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const auto end = text_.find('\n', at_);
                // The newline is left for the whitespace branch; a comment without one runs to the
                // end of the text.
                at_ = end == std::string_view::npos ? text_.size() : end;
            } else {
                return;
            }
        }
    }
    // An unclosed quote ends the text.
    Token quoted() {
        std::string out;
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') return ++at_, Token{Kind::String, std::move(out)};
            // A backslash takes the next character: n and t become control characters, and any
            // other, such as a quote or a backslash, stands for itself. A backslash last in the
            // text is taken as itself, and the quote stays unclosed.
            if (c == '\\' && at_ + 1 < text_.size()) {
                c = text_[++at_];
                if (c == 'n') c = '\n';
                else if (c == 't') c = '\t';
            }
            out += c;
        }
        return {};
    }
    Token bare() {
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string_view(" \t\r\n{}\"").find(text_[at_]) == std::string_view::npos) ++at_;
        return {Kind::String, std::string(text_.substr(start, at_ - start))};
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool isNumber(std::string_view key) {
    // One to nine digits only: "0" and "12" pass; "-1", "1a" and a ten-digit key do not.
    return !key.empty() && key.size() < 10 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool fitFolder(const std::string& name) {
    return !name.empty() && name.size() < 4096 &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

std::vector<std::string> libraryFolders(std::string_view text) {
    Reader reader(text);
    std::vector<std::string> keys;  // the keys of the open blocks, outermost first
    std::vector<std::string> found;
    auto keep = [&found](std::string name) {
        // Repeats are compared byte for byte, with no case folding or separator unifying.
        if (fitFolder(name) && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(std::move(name));
    };
    for (;;) {
        Token token = reader.next();
        // The cap is checked before each pair, so found never grows past kMaxLibraries.
        if (token.kind == Kind::End || found.size() >= kMaxLibraries) break;
        if (token.kind == Kind::Close) {
            if (keys.empty()) break;
            keys.pop_back();
            continue;
        }
        if (token.kind == Kind::Open) break;  // a block without a key: no longer the file we know
        // Any other token is a key read with its value: a brace opens a block under it, a string
        // completes the pair, and a close or the end here means the file is cut short.
        Token value = reader.next();
        if (value.kind == Kind::Open) {
            // The depth is checked before the push, so at most kMaxDepth keys are ever open.
            if (keys.size() == kMaxDepth) break;
            keys.push_back(files::foldAsciiCase(token.text));
            continue;
        }
        if (value.kind != Kind::String) break;
        const bool inLibraries = !keys.empty() && keys.front() == "libraryfolders";
        // In "libraryfolders" { "0" { "path" "D:\\Games" } } the stack at the pair is
        // [libraryfolders, 0], so D:\Games is kept. In "libraryfolders" { "1" "E:\\Lib" } the pair
        // sits at depth one, so E:\Lib is kept; a key such as "contentstatsid" is no number and is
        // skipped.
        if (inLibraries && keys.size() == 1 && isNumber(token.text)) keep(std::move(value.text));
        else if (inLibraries && keys.size() == 2 && isNumber(keys[1]) && files::foldAsciiCase(token.text) == "path")
            keep(std::move(value.text));
    }
    return found;
}

}  // namespace vdf
