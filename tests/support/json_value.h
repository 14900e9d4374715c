// A strict JSON reader for tests of what the tool prints: the grammar of RFC 8259 and nothing
// more (no trailing commas, no raw control characters, well-formed UTF-8, one value and nothing
// after it), so a line that parses here parses for any consumer.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellrun::testing {

// One struct serves every kind, and `kind` tells which fields count; the rest keep their defaults.
// In an object keys[i] belongs to elements[i], so both must grow together. An array leaves `keys`
// empty.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;                 // a string's value, or a number as written
    std::vector<std::string> keys;    // an object's keys, in order
    std::vector<JsonValue> elements;  // an array's elements, or an object's values

    bool IsNull() const { return kind == Kind::Null; }
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    // Repeated keys are all kept, and the first one wins here. The pointer aims into `elements`,
    // so it lasts only as long as this value stays unchanged.
    const JsonValue* Find(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &elements[i];
        return nullptr;
    }
    // The member `key`; null when there is none.
    const JsonValue& operator[](const std::string& key) const {
        // Shared by all failed lookups, which lets chains such as v["a"]["b"] run through absent
        // members. An absent member and a literal null look alike here; Has tells them apart.
        static const JsonValue missing;
        const JsonValue* found = Find(key);
        return found ? *found : missing;
    }
    // Goes through a double, so it is exact only up to 2^53, and a fraction is cut off: 2.9 gives
    // 2. The number must fit in 64 bits. `text` keeps all digits.
    std::int64_t Integer() const { return static_cast<std::int64_t>(number); }
};

namespace json_detail {

// Recursive descent over one cursor, at_, which the methods move past whatever they accept. A
// failure leaves the cursor where it stopped, so callers must give up rather than try another
// rule. Each Reader reads one document.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        std::optional<JsonValue> value = Value();
        Blanks();
        // Text left after the value fails the whole document, which also catches "nullx" and
        // "012", whose first part reads well on its own.
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

  private:
    std::optional<JsonValue> Value() {
        Blanks();
        if (at_ >= text_.size()) return std::nullopt;
        JsonValue value;
        // Looks at the first character without consuming it; the branch taken does that.
        switch (text_[at_]) {
            case '{':
                return Object();
            case '[':
                return Array();
            case '"': {
                std::optional<std::string> text = String();
                if (!text) return std::nullopt;
                value.kind = JsonValue::Kind::String;
                value.text = std::move(*text);
                return value;
            }
            case 't':
            case 'f':
                value.kind = JsonValue::Kind::Bool;
                value.boolean = text_[at_] == 't';
                if (!Word(value.boolean ? "true" : "false")) return std::nullopt;
                return value;
            case 'n':
                if (!Word("null")) return std::nullopt;
                return value;
            // Any other character lands here too, and Number turns it down.
            default:
                return Number();
        }
    }

    std::optional<JsonValue> Object() {
        JsonValue object;
        object.kind = JsonValue::Kind::Object;
        ++at_;
        Blanks();
        // The empty object is settled before the loop, so inside it a member is required after
        // every comma: {"a":1,} fails when String finds no quote.
        if (Take('}')) return object;
        do {
            Blanks();
            std::optional<std::string> key = String();
            Blanks();
            if (!key || !Take(':')) return std::nullopt;
            std::optional<JsonValue> value = Value();
            if (!value) return std::nullopt;
            object.keys.push_back(std::move(*key));
            object.elements.push_back(std::move(*value));
            Blanks();
        } while (Take(','));
        if (!Take('}')) return std::nullopt;
        return object;
    }

    std::optional<JsonValue> Array() {
        JsonValue array;
        array.kind = JsonValue::Kind::Array;
        ++at_;
        Blanks();
        if (Take(']')) return array;
        // As in Object, a comma demands another value: in [1,] Value meets the bracket and fails.
        do {
            std::optional<JsonValue> value = Value();
            if (!value) return std::nullopt;
            array.elements.push_back(std::move(*value));
            Blanks();
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
        return array;
    }

    // Reads keys as well as values, copying one whole UTF-8 sequence at a time so that malformed
    // bytes never reach the result.
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (at_ < text_.size()) {
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return out;
            }
            if (byte < 0x20) return std::nullopt;
            if (byte == '\\') {
                if (!Escape(out)) return std::nullopt;
                continue;
            }
            const std::size_t length = Utf8Length();
            if (length == 0) return std::nullopt;
            out.append(text_.substr(at_, length));
            at_ += length;
        }
        return std::nullopt;
    }

    // Entered with at_ on the backslash, left with at_ just past the escape.
    bool Escape(std::string& out) {
        if (++at_ >= text_.size()) return false;
        const char c = text_[at_++];
        // The two strings run in parallel: the letter at index i in `simple` stands for the
        // character at index i in `meant`.
        const std::string_view simple = "\"\\/bfnrt";
        const std::string_view meant = "\"\\/\b\f\n\r\t";
        if (const auto i = simple.find(c); i != std::string_view::npos) {
            out += meant[i];
            return true;
        }
        if (c != 'u') return false;
        std::optional<unsigned> unit = Hex4();
        // A low surrogate cannot come first; it counts only after a high one.
        if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) return false;
        unsigned code = *unit;
        if (code >= 0xD800 && code <= 0xDBFF) {  // a surrogate pair
            if (!Take('\\') || !Take('u')) return false;
            std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
            // Each half brings 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // largest pair gives 0x10FFFF, so AppendUtf8 needs no more than four bytes.
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    std::optional<unsigned> Hex4() {
        // Checked once for all four digits, so the loop can index freely.
        if (at_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // 0x20AC, for example, becomes E2 82 AC: the top 4 bits, then 6 and 6.
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The well-formed UTF-8 sequence's length at at_, 0 when there is none.
    std::size_t Utf8Length() const {
        // Past the end this yields 0, which is no continuation byte, so a sequence cut short by
        // the end of the text is refused.
        const auto byte = [&](std::size_t i) -> unsigned {
            return at_ + i < text_.size() ? static_cast<unsigned char>(text_[at_ + i]) : 0u;
        };
        const unsigned lead = byte(0);
        if (lead < 0x80) return 1;
        // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF; a stray
        // continuation byte gets 0 as well.
        std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
        // Only the second byte has special bounds. E0 and F0 raise the lower one against overlong
        // forms; ED lowers the upper one to shut out surrogates, F4 to stop at U+10FFFF.
        const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned next = byte(i);
            if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) return 0;
        }
        return length;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::optional<JsonValue> Number() {
        const std::size_t start = at_;
        Take('-');
        // A leading 0 stands alone: of "012" only the 0 is taken, and the caller stumbles over the
        // rest.
        if (!Take('0') && !Digits()) return std::nullopt;
        if (Take('.') && !Digits()) return std::nullopt;
        if (Take('e') || Take('E')) {
            if (!Take('+')) Take('-');
            if (!Digits()) return std::nullopt;
        }
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        value.text = std::string(text_.substr(start, at_ - start));
        // strtod needs a terminated string, hence the copy in `text`. A number too large, such as
        // 1e999, is still accepted and becomes infinity.
        value.number = std::strtod(value.text.c_str(), nullptr);
        return value;
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > start;
    }

    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    // Moves only on a match, so it serves both for optional characters, as in Number, and for
    // required ones.
    bool Take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // Just the four blanks JSON knows; isspace would also let form feeds and vertical tabs
    // through.
    void Blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    std::string_view text_;
    // Never exceeds text_.size(), which the substr calls rely on.
    std::size_t at_ = 0;
};

}  // namespace json_detail

// The value `text` holds, or nothing when it is not exactly one JSON value.
inline std::optional<JsonValue> ParseJson(std::string_view text) {
    // The result holds its own copies, so it may outlive `text`.
    return json_detail::Reader(text).Document();
}

}  // namespace pellrun::testing
