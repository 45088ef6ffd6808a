// Recursive-descent JSON reader with bounds on every read and on depth.
#include "json_value.h"

#include <cstdlib>

namespace render {

namespace {

// The outermost value has depth 0, so a value inside 32 arrays still parses and one inside 33 is
// refused. This bounds the recursion and with it the stack used.
constexpr int kMaxDepth = 32;

// Walks the text once with a single cursor, pos_, which each method leaves just behind what it
// consumed. The text is held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // Accepts exactly one value with optional white space around it. For the text "1 2" the number
    // ends at offset 1, the space is skipped, and the error names offset 2.
    JsonValue document() {
        JsonValue value = parse(0);
        skipSpace();
        if (pos_ != text_.size()) fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw JsonError(std::string("descriptor JSON, offset ") + std::to_string(pos_) + ": " + what);
    }
    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    // Checks the bound before reading, so callers that take characters through here cannot run
    // past the end.
    char next() {
        if (pos_ >= text_.size()) fail("unexpected end");
        return text_[pos_++];
    }
    void expect(char c) {
        if (next() != c) fail("unexpected character");
    }
    // Moves the cursor only on a match, so several words can be tried in turn at the same place.
    // Near the end of the text compare sees fewer characters and reports a difference.
    bool literal(const char* word) {
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }

    // Chooses the kind of value by its first character. Containers call back in with depth + 1;
    // whatever is no container, string or known word is tried as a number last.
    JsonValue parse(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        skipSpace();
        JsonValue value;
        if (pos_ >= text_.size()) fail("unexpected end");
        const char c = text_[pos_];
        if (c == '{') {
            value.type = JsonValue::Type::Object;
            ++pos_;
            skipSpace();
            // The empty object needs its own test because the loop below demands a key. That also
            // makes a comma before the closing brace an error.
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return value;
            }
            for (;;) {
                skipSpace();
                std::string key = string();
                skipSpace();
                expect(':');
                // When a key occurs twice, the later value replaces the earlier one.
                value.members[key] = parse(depth + 1);
                skipSpace();
                if (next() == '}') return value;
                // The character was not the closing brace, so step back and let expect read it
                // again as the comma.
                --pos_;
                expect(',');
            }
        }
        if (c == '[') {
            value.type = JsonValue::Type::Array;
            ++pos_;
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return value;
            }
            for (;;) {
                // After a comma another value must follow: in "[1,]" the bracket reaches the
                // number case and fails there.
                value.items.push_back(parse(depth + 1));
                skipSpace();
                if (next() == ']') return value;
                --pos_;
                expect(',');
            }
        }
        if (c == '"') {
            value.type = JsonValue::Type::String;
            value.text = string();
            return value;
        }
        if (literal("true")) {
            value.type = JsonValue::Type::Bool;
            value.boolean = true;
            return value;
        }
        if (literal("false")) {
            value.type = JsonValue::Type::Bool;
            return value;
        }
        // A new JsonValue already has type Null, so nothing needs setting.
        if (literal("null")) return value;
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        // strtod finds the end of the number itself, and the terminator behind c_str stops it at
        // the end of the text. For "12.5," the cursor moves on by 4, to the comma.
        value.number = std::strtod(start, &end);
        if (end == start) fail("expected a value");
        pos_ += static_cast<size_t>(end - start);
        value.type = JsonValue::Type::Number;
        return value;
    }

    // Starts at the opening quote and ends behind the closing one. Bytes other than escapes are
    // copied as they are, so UTF-8 passes through; a string that is never closed ends in the
    // failure from next.
    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            const char c = next();
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = next();
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u':
                    out += codePoint();
                    break;
                default:
                    out += e;
                    break;  // \" \\ \/
            }
        }
    }

    // \uXXXX as UTF-8; surrogate pairs are not combined (the descriptor
    // escapes control bytes only).
    std::string codePoint() {
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        const std::string hex = text_.substr(pos_, 4);
        char* end = nullptr;
        const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
        // The conversion must use up all four characters: "12G4" stops after two and is refused.
        if (end != hex.c_str() + 4) fail("bad \\u escape");
        pos_ += 4;
        std::string out;
        // The size of the code point sets the number of bytes: 0041 gives 41, 00E9 gives C3 A9 and
        // 20AC gives E2 82 AC. Four hex digits cannot exceed FFFF, so three bytes are enough.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

    const std::string& text_;
    size_t pos_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    // One static object serves all misses, so the returned reference stays valid. Since its own
    // members are empty, a chained lookup through an absent key also ends in null instead of
    // failing.
    static const JsonValue null;
    const auto found = members.find(key);
    return found == members.end() ? null : found->second;
}

JsonValue parseJson(const std::string& text) {
    return Parser(text).document();
}

}  // namespace render
